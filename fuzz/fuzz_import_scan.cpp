// Arbitrary bytes handed to the import as a file, then as pasted text and as
// the texts of QR codes: ImportScan never throws and never crashes, whatever
// it is given; it only reports findings.

#include "import/ImportScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace pendrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    ImportScan scan;
    scan.addFile(bytes, QStringLiteral("input"));
    scan.addText(text, QStringLiteral("text"));
    scan.addQrTexts(text.split(u'\n'), QStringLiteral("image"));
    const ImportFindings findings = scan.findings();
    if (findings.accounts.size() > std::size_t(maxImportAccounts))
        std::abort();
    return 0;
}
