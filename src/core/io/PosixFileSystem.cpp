// The POSIX file layer: plain file descriptors, pread/pwrite at explicit
// offsets, fdatasync for durability and flock for the store's lock.

#include "io/FileSystem.h"

#include "common/Errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pendrel {
namespace {

[[noreturn]] void throwIo(const QString &what, const QString &path, int error)
{
    throw IoError(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// Closes a descriptor, retrying neither on EINTR (the descriptor is gone
// either way on Linux) nor reporting errors: every write that matters has
// been synced and checked before a descriptor is closed.
void closeDescriptor(int fd)
{
    ::close(fd);
}

class PosixFile final : public File {
public:
    PosixFile(int fd, QString path) : _fd(fd), _path(std::move(path)) {}
    ~PosixFile() override { closeDescriptor(_fd); }

    quint64 size() override
    {
        struct stat info {};
        if (::fstat(_fd, &info) != 0)
            throwIo(QStringLiteral("Could not read the size of"), _path, errno);
        return static_cast<quint64>(info.st_size);
    }

    QByteArray readAll() override
    {
        const quint64 length = size();
        if (length > quint64(std::numeric_limits<qsizetype>::max()))
            throwIo(QStringLiteral("Could not read"), _path, EFBIG);
        QByteArray data(static_cast<qsizetype>(length), Qt::Uninitialized);
        const qsizetype got = readAt(0, data.data(), data.size());
        data.truncate(got);
        return data;
    }

    qsizetype readAt(quint64 offset, char *buffer, qsizetype length) override
    {
        qsizetype done = 0;
        while (done < length) {
            const ssize_t n = ::pread(_fd, buffer + done, static_cast<size_t>(length - done),
                                      static_cast<off_t>(offset + quint64(done)));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throwIo(QStringLiteral("Could not read"), _path, errno);
            }
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

    quint64 nextData(quint64 offset) override
    {
        const off_t found = ::lseek(_fd, static_cast<off_t>(offset), SEEK_DATA);
        if (found >= 0)
            return static_cast<quint64>(found);
        // ENXIO: nothing but a hole up to the end. Any other error means the
        // file system cannot tell, which costs reading, not correctness.
        return errno == ENXIO ? std::max(offset, size()) : offset;
    }

    void writeAt(quint64 offset, QByteArrayView data) override
    {
        // One pwrite in the normal case; the loop only continues a short write.
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n =
                ::pwrite(_fd, data.data() + done, static_cast<size_t>(data.size() - done),
                         static_cast<off_t>(offset + quint64(done)));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throwIo(QStringLiteral("Could not write to"), _path, errno);
            }
            done += n;
        }
    }

    void sync() override
    {
#if defined(__APPLE__)
        // fsync on macOS does not reach the platter; F_FULLFSYNC does.
        if (::fcntl(_fd, F_FULLFSYNC) == 0)
            return;
        if (::fsync(_fd) != 0)
            throwIo(QStringLiteral("Could not sync"), _path, errno);
#else
        if (::fdatasync(_fd) != 0)
            throwIo(QStringLiteral("Could not sync"), _path, errno);
#endif
    }

    void truncate(quint64 length) override
    {
        int result;
        do {
            result = ::ftruncate(_fd, static_cast<off_t>(length));
        } while (result != 0 && errno == EINTR);
        if (result != 0)
            throwIo(QStringLiteral("Could not cut"), _path, errno);
    }

private:
    int _fd;
    QString _path;
};

// flock locks belong to the open file description, so a second open of the
// same lock file is refused even inside one process, and the lock goes away
// with the descriptor (or the process) and never with some other descriptor
// of the same file, as fcntl locks would.
class PosixFileLock final : public FileLock {
public:
    explicit PosixFileLock(int fd) : _fd(fd) {}
    ~PosixFileLock() override { closeDescriptor(_fd); }

private:
    int _fd;
};

class PosixFileSystem final : public FileSystem {
public:
    bool exists(const QString &path) override
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0;
    }

    void createDirectories(const QString &path) override
    {
        const QByteArray native = QFile::encodeName(path);
        for (qsizetype i = 1; i <= native.size(); ++i) {
            if (i < native.size() && native[i] != '/')
                continue;
            const QByteArray prefix = native.left(i);
            if (::mkdir(prefix.constData(), 0700) == 0)
                continue;
            // The reason is taken before stat can overwrite it. A folder that
            // exists is fine whatever mkdir said (some file systems answer
            // EACCES or EROFS for a folder that is already there).
            const int error = errno;
            struct stat info {};
            if (::stat(prefix.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                continue;
            throwIo(QStringLiteral("Could not create the folder"), QFile::decodeName(prefix),
                    error == EEXIST ? ENOTDIR : error);
        }
        struct stat info {};
        if (::stat(native.constData(), &info) != 0)
            throwIo(QStringLiteral("Could not create the folder"), path, errno);
        if (!S_ISDIR(info.st_mode))
            throwIo(QStringLiteral("Could not create the folder"), path, ENOTDIR);
    }

    std::unique_ptr<File> open(const QString &path, bool create, bool truncate) override
    {
        int flags = O_RDWR | O_CLOEXEC;
        if (create)
            flags |= O_CREAT;
        if (truncate)
            flags |= O_TRUNC;
        const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
        if (fd < 0)
            throwIo(QStringLiteral("Could not open"), path, errno);
        return std::make_unique<PosixFile>(fd, path);
    }

    std::unique_ptr<File> openForReading(const QString &path) override
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throwIo(QStringLiteral("Could not open"), path, errno);
        return std::make_unique<PosixFile>(fd, path);
    }

    void rename(const QString &from, const QString &to) override
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throwIo(QStringLiteral("Could not rename"), from, errno);
    }

    void remove(const QString &path) override
    {
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throwIo(QStringLiteral("Could not delete"), path, errno);
    }

    void syncDirectory(const QString &path) override
    {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throwIo(QStringLiteral("Could not open the folder"), path, errno);
        const int result = ::fsync(fd);
        const int error = errno;
        closeDescriptor(fd);
        if (result != 0)
            throwIo(QStringLiteral("Could not sync the folder"), path, error);
    }

    std::unique_ptr<FileLock> lock(const QString &path) override
    {
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            throwIo(QStringLiteral("Could not open the lock file"), path, errno);
        int result;
        do {
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            closeDescriptor(fd);
            if (error == EWOULDBLOCK)
                throw StoreLockedError(
                    QStringLiteral("Could not lock %1: it is held by another running program (%2)")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error))));
            throwIo(QStringLiteral("Could not lock"), path, error);
        }
        return std::make_unique<PosixFileLock>(fd);
    }
};

} // namespace

std::shared_ptr<FileSystem> systemFileSystem()
{
    static const std::shared_ptr<FileSystem> instance = std::make_shared<PosixFileSystem>();
    return instance;
}

} // namespace pendrel
