#include "files/AtomicFile.h"

#include "common/Errors.h"
#include "io/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace pendrel {

namespace {

// A hidden name in the target's folder that no other writer will pick: the
// rename must stay within one file system to be atomic.
QString temporaryPathBeside(const QFileInfo &target)
{
    const QString suffix = QString::number(QRandomGenerator::system()->generate64(), 16);
    return target.dir().filePath(QStringLiteral(".%1.%2.tmp").arg(target.fileName(), suffix));
}

} // namespace

std::optional<QString> writeFileAtomically(FileSystem &files, const QString &path,
                                           QByteArrayView data, const WrittenFileCheck &check)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    files.createDirectories(folder);

    const QString temporary = temporaryPathBeside(target);
    try {
        {
            const std::unique_ptr<File> file = files.open(temporary, true, true);
            file->writeAt(0, data);
            file->sync();
        }
        if (check)
            check(temporary);
        files.rename(temporary, target.absoluteFilePath());
    } catch (const PendrelError &) {
        // The new file must not stay behind, whichever step failed; one
        // that was never created is no error.
        try {
            files.remove(temporary);
        } catch (const PendrelError &) {
            // The first error is the one worth reporting.
        }
        throw;
    }
    try {
        files.syncDirectory(folder);
    } catch (const PendrelError &error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace pendrel
