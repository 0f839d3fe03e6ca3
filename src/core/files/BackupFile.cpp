#include "files/BackupFile.h"

#include "common/Errors.h"
#include "container/RNCryptor.h"
#include "files/AtomicFile.h"
#include "io/FileSystem.h"

namespace pendrel {

namespace {
// Files are read in pieces of this size, so that the size limit is checked
// as the bytes arrive.
constexpr qsizetype readChunk = qsizetype(64) * 1024;
} // namespace

std::optional<QString> BackupFile::write(FileSystem &files, const QString &path,
                                         const QString &password, const QString &payload)
{
    const QByteArray container = RNCryptor::encryptToContainer(password, payload);
    // Checked before it replaces anything: a file that will not restore
    // must neither count as a backup nor take the place of an older one.
    return writeFileAtomically(files, path, container, [&](const QString &writtenPath) {
        std::optional<QString> readBack;
        try {
            readBack = read(files, writtenPath, password);
        } catch (const IoError &error) {
            throw IoError(
                QStringLiteral("The backup file could not be read back: %1").arg(error.message()));
        }
        if (readBack != payload)
            throw IoError(
                QStringLiteral("The backup file %1 did not read back as written.").arg(path));
    });
}

std::optional<QString> BackupFile::read(FileSystem &files, const QString &path,
                                        const QString &password)
{
    const std::unique_ptr<File> file = files.openForReading(path);
    const quint64 size = file->size();
    if (size > quint64(maxSize))
        throw IoError(QStringLiteral("%1 is too large to be a backup.").arg(path));
    // Devices and growing files may deliver more than their size said, so
    // the limit holds for the read itself as well.
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    char chunk[readChunk];
    qsizetype got = 0;
    while ((got = file->readAt(quint64(bytes.size()), chunk, readChunk)) > 0) {
        if (bytes.size() + got > maxSize)
            throw IoError(QStringLiteral("%1 is too large to be a backup.").arg(path));
        bytes.append(chunk, got);
    }

    try {
        return RNCryptor::decryptFromContainer(password, bytes);
    } catch (const RangeError &) {
        return std::nullopt; // too short to hold a container's header and HMAC
    }
}

std::optional<QString> BackupFile::passwordProblem(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Password is required");
    if (password.size() < minimumPasswordLength)
        return QStringLiteral("Password must have at least 8 characters");
    return std::nullopt;
}

QString BackupFile::failedMessage(const QString &reason)
{
    return QStringLiteral("Backup file could not be created. ") + reason;
}

QString BackupFile::notDurableMessage(const QString &warning)
{
    return QStringLiteral("The system could not confirm that the backup file is safely on disk "
                          "(%1). Keep your previous backup until you have restored from this one.")
        .arg(warning);
}

} // namespace pendrel
