#pragma once
// The few file operations the core needs (the account store, atomic file
// replacement, reading backups), behind an interface so that tests can put a
// fault-injecting layer in place of the real one.
// Every failure is thrown as IoError with the path and the system's reason.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace pendrel {

// An open file, read and written at explicit offsets. Not thread-safe.
class File {
public:
    virtual ~File() = default;

    virtual quint64 size() = 0;

    // The whole file as it is now, read in one go.
    virtual QByteArray readAll() = 0;

    // Reads up to `length` bytes at `offset`; fewer only at the end of the file.
    virtual qsizetype readAt(quint64 offset, char *buffer, qsizetype length) = 0;

    // The first offset from `offset` on that may hold a byte other than zero,
    // or the size when none does: lets a reader step over a hole of a sparse
    // file without reading it. Without such knowledge, `offset` itself.
    virtual quint64 nextData(quint64 offset) { return offset; }

    // Writes all of `data` at `offset`, or throws. After a throw, any part of
    // the data may or may not have reached the file.
    virtual void writeAt(quint64 offset, QByteArrayView data) = 0;

    // Returns once everything written so far is on stable storage. A sync that
    // throws leaves it unknown what reached the disk; it must not be retried in
    // the hope that the data is safe.
    virtual void sync() = 0;

    virtual void truncate(quint64 size) = 0;
};

// Held while it lives: an exclusive lock on a lock file, taken without waiting.
class FileLock {
public:
    virtual ~FileLock() = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual bool exists(const QString &path) = 0;

    // Creates the folder and any missing parents, each owner-only (0700).
    virtual void createDirectories(const QString &path) = 0;

    // Opens a file for reading and writing. With `create` a missing file is
    // made owner-only (0600); with `truncate` an existing one is emptied.
    virtual std::unique_ptr<File> open(const QString &path, bool create, bool truncate) = 0;

    // Opens an existing file for reading only, so that files the user may
    // read but not write can be read; every write or truncation on it throws.
    virtual std::unique_ptr<File> openForReading(const QString &path) = 0;

    // Replaces `to` by `from` atomically. Durable only after syncDirectory.
    virtual void rename(const QString &from, const QString &to) = 0;

    // Deletes the file; a missing file is not an error.
    virtual void remove(const QString &path) = 0;

    // Makes the creations, renames and deletions in the folder durable.
    virtual void syncDirectory(const QString &path) = 0;

    // Opens (creating or emptying) the lock file and locks it exclusively.
    // Throws StoreLockedError at once when another process holds the lock.
    virtual std::unique_ptr<FileLock> lock(const QString &path) = 0;
};

// The operating system's file layer.
std::shared_ptr<FileSystem> systemFileSystem();

} // namespace pendrel
