// Arbitrary bytes as a migration export: first as the protocol-buffers
// message itself, then as the text of an otpauth-migration:// link (so the
// percent and Base64 steps are reached too, with the bytes after "data=").
// The reader must return a part or throw ImportError, never crash, and every
// account it returns must be one Pendrel can use.

#include "collections/TextLimits.h"
#include "import/ImportError.h"
#include "import/MigrationPayload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace pendrel;

namespace {

void check(const MigrationExportPart &part)
{
    if (part.batchSize < 1 || part.batchIndex < 0 || part.batchIndex >= part.batchSize)
        std::abort();
    for (const OTPCollectionFields &account : part.accounts) {
        checkTextLimits(account);
        if (account.secretKey.isEmpty() || account.accountName.isEmpty() ||
            (account.otpLength != 6 && account.otpLength != 8))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        check(readMigrationPayload(bytes));
    } catch (const ImportError &) {
    }
    try {
        check(readMigrationLink(QStringLiteral("otpauth-migration://offline?data=") +
                                QString::fromLatin1(bytes)));
    } catch (const ImportError &) {
    }
    return 0;
}
