#pragma once
// The backup file: exactly the bytes of one password container (no base64,
// no wrapper, no line ending) whose plaintext is the backup payload
// (collections/BackupPayload.h).

#include <QString>
#include <optional>

namespace pendrel {

class FileSystem;

class BackupFile {
public:
    BackupFile() = delete;

    // Far above any real backup (a thousand accounts take well under a
    // megabyte); larger files are refused before they are read.
    static constexpr qint64 maxSize = qint64{64} * 1024 * 1024;

    // The shortest password a new backup is written with, counted in UTF-16
    // code units as QString counts them.
    static constexpr qsizetype minimumPasswordLength = 8;

    // Why `password` may not protect a new backup (empty or too short), as
    // the text to show; none when it may.
    static std::optional<QString> passwordProblem(const QString &password);

    // What the user is told once a backup is made, or why none was.
    static inline const QString createdMessage = QStringLiteral("Backup file has been created.");
    static QString failedMessage(const QString &reason);

    // The text that tells the user about the warning write() returned.
    static QString notDurableMessage(const QString &warning);

    // Encrypts the payload under the password and writes the container as the
    // whole file with writeFileAtomically, after reading the new file back and
    // decrypting it. Throws IoError, naming the reason, when the file cannot be
    // written or what was written does not open again to the payload; then
    // whatever was at the path before is still there. A backup is made only
    // when this returns; the warning it may return says why the new file may
    // not survive a crash of the system.
    [[nodiscard]] static std::optional<QString>
    write(FileSystem &files, const QString &path, const QString &password, const QString &payload);

    // The payload in the file, or none when the file does not open with the
    // password (wrong password, not a backup, damaged or cut off). Throws
    // IoError when the file cannot be read or is larger than maxSize.
    static std::optional<QString> read(FileSystem &files, const QString &path,
                                       const QString &password);
};

} // namespace pendrel
