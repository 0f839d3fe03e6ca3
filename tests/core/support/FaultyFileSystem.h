#pragma once
// A file layer for tests that passes every call to the real one, keeps a log
// of what was asked, and fails chosen calls on demand: the next write or sync
// of a file, a rename, a folder sync, or a "crash" that lets a write reach
// the disk only up to a given byte and then refuses everything, as a process
// that died mid-write would.

#include "io/FileSystem.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace pendrel::test {

// Reads fail only where failNext asks for it; they are neither logged nor
// counted among the calls that change files.
enum class FileOp { Open, Write, Sync, Truncate, Rename, Remove, SyncDirectory, Read };

// Where a crash strikes the call it is set on: before the call reaches the
// disk, halfway through a write (half its bytes land; other calls crash
// before), or after the call completed.
enum class CrashPoint { Before, Halfway, After };

class FaultyFileSystem final : public FileSystem,
                               public std::enable_shared_from_this<FaultyFileSystem> {
public:
    explicit FaultyFileSystem(std::shared_ptr<FileSystem> real = systemFileSystem())
        : _real(std::move(real))
    {
    }

    // Syncs (of files and folders) are still logged and may still fail, but
    // no longer reach the disk: for tests that model a crash by what was
    // written, where waiting for the disk only costs time.
    void skipDiskSyncs() { _diskSyncs = false; }
    bool diskSyncs() const { return _diskSyncs; }

    // Fails the call of kind `op` on a path ending in `suffix`, after letting
    // `skip` such calls pass. A failed write first lets `tornBytes` of its
    // data reach the file. One-shot.
    void failNext(FileOp op, const QString &suffix, int skip = 0, qsizetype tornBytes = 0);

    // The first write to a file ending in `suffix` that goes past `offset`
    // writes the bytes before it and throws; after that every call throws.
    void crashAt(const QString &suffix, quint64 offset);
    // The same for the call numbered `call` among the calls that change files
    // (writes, syncs, truncations, renames, removals, folder syncs, counted
    // from 0 in the order of log(), opens left out): it crashes at `point`,
    // and every call after it throws.
    void crashAtCall(int call, CrashPoint point);
    // How many file-changing calls, as crashAtCall numbers them, were made so far.
    int changingCalls() const { return _changingCalls; }
    bool crashed() const { return _crashed; }

    // Bytes handed out by reads of the files it opened.
    quint64 bytesRead() const { return _bytesRead; }
    void countRead(qsizetype bytes) { _bytesRead += quint64(bytes); }

    // Calls that reached the file layer, e.g. "sync x.store", "rename x.storec x.store".
    const QStringList &log() const { return _log; }
    int count(FileOp op, const QString &suffix) const;

    bool exists(const QString &path) override;
    void createDirectories(const QString &path) override;
    std::unique_ptr<File> open(const QString &path, bool create, bool truncate) override;
    std::unique_ptr<File> openForReading(const QString &path) override;
    void rename(const QString &from, const QString &to) override;
    void remove(const QString &path) override;
    void syncDirectory(const QString &path) override;
    std::unique_ptr<FileLock> lock(const QString &path) override;

    // Used by the files it opens.
    void check(FileOp op, const QString &path);
    void checkRead(const QString &path);
    std::optional<qsizetype> tornWrite(const QString &path, quint64 offset, qsizetype size);

private:
    // Counts a file-changing call and says where a crash set on it strikes.
    std::optional<CrashPoint> crashHere(FileOp op);
    // The path of a file being opened, which a rename of the file updates.
    std::shared_ptr<QString> trackedPath(const QString &path);

    struct Rule {
        FileOp op;
        QString suffix;
        int skip;
        qsizetype tornBytes;
    };

    std::shared_ptr<FileSystem> _real;
    std::vector<Rule> _rules;
    std::optional<std::pair<QString, quint64>> _crash;
    bool _crashed = false;
    std::optional<std::pair<int, CrashPoint>> _crashCall;
    int _changingCalls = 0;
    // Set by a crash after a call: the next call finds the process dead.
    bool _crashPending = false;
    std::vector<std::weak_ptr<QString>> _openPaths;
    bool _diskSyncs = true;
    quint64 _bytesRead = 0;
    QStringList _log;
    std::vector<std::pair<FileOp, QString>> _calls;
};

} // namespace pendrel::test
