#include "files/BackupFile.h"

#include "common/Errors.h"
#include "container/RNCryptor.h"
#include "files/AtomicFile.h"

#include <QFile>

namespace pendrel {

void BackupFile::write(FileSystem &files, const QString &path, const QString &password,
                       const QString &payload)
{
    const QByteArray container =
        QByteArray::fromBase64(RNCryptor::encrypt(password, payload).toLatin1());
    // Checked before it replaces anything: a file that will not restore
    // must neither count as a backup nor take the place of an older one.
    writeFileAtomically(files, path, container, [&](const QString &writtenPath) {
        std::optional<QString> readBack;
        try {
            readBack = read(writtenPath, password);
        } catch (const IoError &error) {
            throw IoError(
                QStringLiteral("The backup file could not be read back: %1").arg(error.message()));
        }
        if (readBack != payload)
            throw IoError(
                QStringLiteral("The backup file %1 did not read back as written.").arg(path));
    });
}

std::optional<QString> BackupFile::read(const QString &path, const QString &password)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    if (file.size() > maxSize)
        throw IoError(QStringLiteral("%1 is too large to be a backup.").arg(path));
    // Devices and growing files may deliver more than their size said, so
    // the limit holds for the read itself as well.
    QByteArray bytes;
    bytes.reserve(file.size());
    char chunk[64 * 1024];
    qint64 got = 0;
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
        if (bytes.size() + got > maxSize)
            throw IoError(QStringLiteral("%1 is too large to be a backup.").arg(path));
        bytes.append(chunk, got);
    }
    if (got < 0)
        throw IoError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));

    try {
        return RNCryptor::decrypt(password, QString::fromLatin1(bytes.toBase64()));
    } catch (const RangeError &) {
        return std::nullopt; // too short to hold a container's header and HMAC
    }
}

} // namespace pendrel
