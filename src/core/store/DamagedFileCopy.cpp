#include "store/DamagedFileCopy.h"

#include "common/Errors.h"
#include "io/FileSystem.h"
#include "time/Clock.h"

#include <QDateTime>

#include <algorithm>

namespace pendrel {
namespace {

constexpr qsizetype copyChunk = qsizetype(64) * 1024;

QString freePath(FileSystem &files, const QString &dataPath)
{
    const QString stamp = QDateTime::fromMSecsSinceEpoch(clock().nowMillis(), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = dataPath + QStringLiteral(".damaged-") + stamp;
    QString path = base;
    for (int n = 2; files.exists(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n);
    return path;
}

void copyBytes(File &from, File &to)
{
    const quint64 size = from.size();
    QByteArray chunk(copyChunk, Qt::Uninitialized);
    // Holes of a sparse file stay holes: the final truncation extends the
    // copy with the zeros they read as.
    for (quint64 at = from.nextData(0); at < size; at = from.nextData(at)) {
        const qsizetype got = from.readAt(
            at, chunk.data(), qsizetype(std::min<quint64>(quint64(copyChunk), size - at)));
        if (got == 0)
            break;
        to.writeAt(at, QByteArrayView(chunk).first(got));
        at += quint64(got);
    }
    to.truncate(size);
}

} // namespace

QString keepDamagedCopy(FileSystem &files, File &data, const QString &dataPath,
                        const QString &directory)
{
    const QString path = freePath(files, dataPath);
    try {
        const std::unique_ptr<File> copy = files.open(path, true, false);
        copyBytes(data, *copy);
        copy->sync();
        files.syncDirectory(directory);
    } catch (const PendrelError &) {
        // A partial copy is no copy and must not pass for one later. If even
        // the deletion fails, the original is still untouched in the store.
        try {
            files.remove(path);
        } catch (const PendrelError &) {
        }
        throw;
    }
    return path;
}

} // namespace pendrel
