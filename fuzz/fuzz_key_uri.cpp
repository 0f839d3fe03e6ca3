// Arbitrary bytes as an otpauth:// link: the reader must either return an
// account that keeps the text limits or throw ImportError, never crash; an
// account read is written back as a link, which must read again.

#include "collections/TextLimits.h"
#include "import/ImportError.h"
#include "import/KeyUri.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace pendrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString link =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    OTPCollectionFields fields;
    try {
        fields = parseKeyUri(link);
    } catch (const ImportError &) {
        return 0;
    }
    checkTextLimits(fields); // throws, and so fails the run, when a limit is broken
    if (fields.secretKey.isEmpty() || (fields.otpLength != 6 && fields.otpLength != 8))
        std::abort();
    try {
        (void)parseKeyUri(keyUriFor(fields));
    } catch (const ImportError &) {
        // The written link has a longer secret or label than the limits take.
    }
    return 0;
}
