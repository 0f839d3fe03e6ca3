// Arbitrary bytes as a decrypted backup payload: the reader must either return
// records or throw a PendrelError, never crash.

#include "collections/BackupPayload.h"
#include "common/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        for (const auto &record : pendrel::readBackupPayload(text))
            (void)record->toJson();
    } catch (const pendrel::PendrelError &) {
    }
    return 0;
}
