// Arbitrary bytes as an Aegis JSON export: the reader must return entries or
// throw ImportError, never crash, and every account it returns must be one
// Pendrel can use.

#include "collections/TextLimits.h"
#include "import/AegisExport.h"
#include "import/ImportError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace pendrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        for (const OTPCollectionFields &account : readAegisExport(bytes).accounts) {
            checkTextLimits(account);
            if (account.secretKey.isEmpty() || (account.otpLength != 6 && account.otpLength != 8))
                std::abort();
        }
    } catch (const ImportError &) {
    }
    return 0;
}
