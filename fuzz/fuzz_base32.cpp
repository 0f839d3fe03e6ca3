// Arbitrary bytes as a setup key: read as UTF-8 and as Latin-1, decoded as
// Base32, tested with isBase64Encoded and used for HOTP codes of several
// lengths. Nothing may crash; the only allowed errors are the documented ones.

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "otp/Base32.h"
#include "otp/OTP.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace pendrel;

namespace {

void exercise(const QString &secret, qint64 counter, Algorithm algorithm)
{
    const std::optional<QByteArray> bytes = Base32::tryDecode(secret);
    if (OTP::isBase64Encoded(secret) != bytes.has_value())
        std::abort();
    try {
        if (Base32::decode(secret) != bytes)
            std::abort();
    } catch (const FormatError &) {
        if (bytes)
            std::abort();
    }

    for (const qint64 length :
         {qint64(-1), qint64(0), qint64(6), qint64(8), qint64(18), qint64(19)}) {
        try {
            const qint64 code = OTP::generateHOTPCode(secret, counter, algorithm, length);
            if (code < 0 || length > 18)
                std::abort();
        } catch (const ArgumentError &) {
            if (length <= 18)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // HOTP with a text secret and SHA-256/512 writes a warning line each time;
    // it would drown the fuzzer's own output.
    setDiagnosticSink([](DiagnosticStream, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first 9 bytes, when present, pick the counter and the hash.
    qint64 counter = 0;
    Algorithm algorithm = Algorithm::SHA1;
    if (size >= 9) {
        std::memcpy(&counter, data, sizeof counter);
        algorithm = allAlgorithms[data[8] % allAlgorithms.size()];
        data += 9;
        size -= 9;
    }
    const auto *chars = reinterpret_cast<const char *>(data);
    const auto length = static_cast<qsizetype>(size);
    exercise(QString::fromUtf8(chars, length), counter, algorithm);
    exercise(QString::fromLatin1(chars, length), counter, algorithm);
    return 0;
}
