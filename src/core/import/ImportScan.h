#pragma once
// Everything the user hands in for import in one go (pasted text, chosen or
// dropped files, the texts of the QR codes found in images), read into the
// accounts it describes. Reading stores nothing: the caller shows the
// findings and stores the accounts the user picks (AccountImport.h).

#include "collections/OTPCollection.h"
#include "import/SkippedEntry.h" // SkippedEntry, one entry that cannot become an account

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace pendrel {

struct MigrationExportPart;

// The largest file an import reads, 16 MiB.
inline constexpr qsizetype maxImportFileBytes = qsizetype(16) << 20;
// The most accounts one import takes.
inline constexpr int maxImportAccounts = 10'000;

struct ImportFindings {
    // The accounts found, in the order of the input, each as the setup form
    // would make it (otpValue and createdAt unset).
    std::vector<OTPCollectionFields> accounts;
    std::vector<SkippedEntry> skipped;
    // One message per input that could not be read at all (a bad link, an
    // encrypted export, parts of a split migration export that are missing),
    // each saying where ("Line 3: ...", the file's name) and what is wrong.
    QStringList problems;
};

class ImportScan {
public:
    // Text pasted, dropped or read from a text file: otpauth:// and
    // otpauth-migration:// links, one per line; blank lines and lines
    // starting with "#" are skipped. `source` names the input in problems
    // (a file name; empty for pasted text).
    void addText(const QString &text, const QString &source = {});

    // The bytes of a file that is not an image: a third-party JSON export,
    // or a text file of links. Files over maxImportFileBytes, and files in
    // a recognised encrypted format, become a problem naming the file.
    void addFile(const QByteArray &bytes, const QString &fileName);

    // The texts of the QR codes found in one image, each a link; `source`
    // names the image ("Screen", a file name).
    void addQrTexts(const QStringList &texts, const QString &source);

    // What was found so far. Parts of split migration exports are put
    // together here; an export with parts missing becomes a problem naming
    // them. More than maxImportAccounts accounts become one problem and no
    // accounts.
    ImportFindings findings() const;

    // Forgets everything added.
    void clear();

private:
    // Reads the lines of a text; returns how many were links to read (not
    // blank, not comments).
    qsizetype addLines(const QString &text, const QString &source);
    // Reads one link; `where` says where it was ("Line 3", "Screen").
    void addLink(const QString &link, const QString &where);
    // Keeps a part of a migration export: a whole export's accounts at once,
    // a part of a split one until findings() puts the parts together.
    void addMigrationPart(MigrationExportPart &&part, const QString &where);
    void addProblem(const QString &where, const QString &message);

    // The accounts, skipped entries and problems of everything but the
    // parts of split migration exports.
    ImportFindings _found;
    // Parts of split migration exports, by export id then part index.
    struct MigrationPart {
        int count = 0;
        std::vector<OTPCollectionFields> accounts;
        std::vector<SkippedEntry> skipped;
    };
    std::map<qint64, std::map<int, MigrationPart>> _migrationParts;
    // The export ids of _migrationParts in the order their first part came.
    std::vector<qint64> _migrationOrder;
};

} // namespace pendrel
