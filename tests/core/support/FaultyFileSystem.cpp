/*
 * Passes file operations on to a real file layer while recording them and making chosen ones fail.
 * A FaultyFile asks its owner before it syncs, truncates, writes or reads at an offset, and the
 * owner answers by throwing or, for writes, with the number of bytes that may still land. For
 * calls that change files, the owner first records the call, then applies the crash state, and
 * only then looks through the failure rules. A crash is permanent for an instance, whereas a rule
 * is used up by the call it fails.
 */
#include "FaultyFileSystem.h"

#include "common/Errors.h"

#include <QFileInfo>

namespace pendrel::test {
namespace {

// What a full disk would answer, the usual reason for a write to fail.
const QString injectedReason = QStringLiteral("No space left on device (injected)");

QString opName(FileOp op)
{
    switch (op) {
    case FileOp::Open:
        return QStringLiteral("open");
    case FileOp::Write:
        return QStringLiteral("write");
    case FileOp::Sync:
        return QStringLiteral("sync");
    case FileOp::Truncate:
        return QStringLiteral("truncate");
    case FileOp::Rename:
        return QStringLiteral("rename");
    case FileOp::Remove:
        return QStringLiteral("remove");
    case FileOp::SyncDirectory:
        return QStringLiteral("syncdir");
    case FileOp::Read:
        return QStringLiteral("read");
    }
    // Reached only for a value outside the enum, as each enumerator returns above.
    return {};
}

// Keeps the last part of a path only, so log entries and messages do not depend on the temporary
// folder a test runs in.
QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// An open file whose operations first go past the owner. It matches rules by the shared path, so
// after a rename they apply under the new name.
class FaultyFile final : public File {
public:
    FaultyFile(std::unique_ptr<File> real, std::shared_ptr<QString> path,
               std::shared_ptr<FaultyFileSystem> owner)
        : _real(std::move(real)), _path(std::move(path)), _owner(std::move(owner))
    {
    }

    quint64 size() override { return _real->size(); }
    QByteArray readAll() override
    {
        QByteArray data = _real->readAll();
        // Counted after the real read, so a read that throws adds nothing.
        _owner->countRead(data.size());
        return data;
    }
    qsizetype readAt(quint64 offset, char *buffer, qsizetype length) override
    {
        // Asked before the real read, so an injected failure leaves the caller's buffer untouched.
        _owner->checkRead(*_path);
        const qsizetype got = _real->readAt(offset, buffer, length);
        // Counts the bytes delivered rather than those asked for, as a read near the end may come
        // up short.
        _owner->countRead(got);
        return got;
    }
    quint64 nextData(quint64 offset) override { return _real->nextData(offset); }

    void writeAt(quint64 offset, QByteArrayView data) override
    {
        // An empty answer lets the whole write pass. A number means that many leading bytes land
        // before the throw, and 0 means none do.
        if (const auto torn = _owner->tornWrite(*_path, offset, data.size())) {
            if (*torn > 0)
                _real->writeAt(offset, data.first(*torn));
            throw IoError(QStringLiteral("Injected write failure on"), fileName(*_path),
                          injectedReason);
        }
        _real->writeAt(offset, data);
    }

    void sync() override
    {
        // The check comes before the diskSyncs test, so a skipped sync is still logged, numbered
        // and able to fail.
        _owner->check(FileOp::Sync, *_path);
        if (_owner->diskSyncs())
            _real->sync();
    }

    void truncate(quint64 size) override
    {
        // A refused truncation throws here, before the file has lost anything.
        _owner->check(FileOp::Truncate, *_path);
        _real->truncate(size);
    }

private:
    std::unique_ptr<File> _real;
    // Shared with the file layer, which renames it along with the file.
    std::shared_ptr<QString> _path;
    // Keeps the layer alive while a file is open. The layer holds only weak pointers to the paths
    // in return, so the two do not keep each other alive.
    std::shared_ptr<FaultyFileSystem> _owner;
};

} // namespace

void FaultyFileSystem::failNext(FileOp op, const QString &suffix, int skip, qsizetype tornBytes)
{
    // Rules add up and are tried in the order they were set.
    _rules.push_back({op, suffix, skip, tornBytes});
}

void FaultyFileSystem::crashAt(const QString &suffix, quint64 offset)
{
    // There is one such limit at a time; a later call replaces it.
    _crash = std::make_pair(suffix, offset);
}

void FaultyFileSystem::crashAtCall(int call, CrashPoint point)
{
    _crashCall = std::make_pair(call, point);
}

std::optional<CrashPoint> FaultyFileSystem::crashHere(FileOp op)
{
    // A crash set to strike after a call takes effect here, at the start of the next one. With
    // crashAtCall(2, After), calls 0 and 1 pass, call 2 completes, and whatever is checked next is
    // refused, even an open, which is why this stands before the test for opens.
    if (_crashPending) {
        _crashPending = false;
        _crashed = true;
    }
    if (op == FileOp::Open)
        return std::nullopt;
    // The number is taken before the callers look at _crashed, so calls refused after a crash are
    // counted too.
    const int call = _changingCalls++;
    if (!_crashCall || _crashCall->first != call)
        return std::nullopt;
    return _crashCall->second;
}

// Includes calls that failed, because they are recorded before anything throws. A rename is
// counted under its old name.
int FaultyFileSystem::count(FileOp op, const QString &suffix) const
{
    int n = 0;
    for (const auto &[calledOp, path] : _calls)
        n += calledOp == op && path.endsWith(suffix);
    return n;
}

void FaultyFileSystem::check(FileOp op, const QString &path)
{
    _log.append(opName(op) + QLatin1Char(' ') + fileName(path));
    _calls.emplace_back(op, path);
    if (const auto point = crashHere(op)) {
        // The struck call itself must still go through, so the crash is only noted for the next
        // one. Before and Halfway both refuse the call at once.
        if (*point == CrashPoint::After)
            _crashPending = true;
        else
            _crashed = true;
    }
    if (_crashed)
        throw IoError(QStringLiteral("The process has crashed"));
    for (auto rule = _rules.begin(); rule != _rules.end(); ++rule) {
        if (rule->op != op || !path.endsWith(rule->suffix))
            continue;
        // With skip 2, the first two matching calls lower it to 1 and 0, and the third fails. The
        // search goes on after a skip, so one call can count against several rules.
        if (rule->skip-- > 0)
            continue;
        // Removed before the throw so that it strikes once. The iterator is invalid from here on,
        // but the loop is left at the same time.
        _rules.erase(rule);
        throw IoError(QStringLiteral("Injected %1 failure on").arg(opName(op)), fileName(path),
                      injectedReason);
    }
}

// Neither logs nor numbers the call, so reads do not shift the numbers crashAtCall uses.
void FaultyFileSystem::checkRead(const QString &path)
{
    for (auto rule = _rules.begin(); rule != _rules.end(); ++rule) {
        if (rule->op != FileOp::Read || !path.endsWith(rule->suffix))
            continue;
        // Returns instead of trying the next rule, so read rules for one file take their turns one
        // after another: two rules with skip 1 fail the second and the fourth read, where check()
        // would fail the second and the third call.
        if (rule->skip-- > 0)
            return;
        _rules.erase(rule);
        throw IoError(QStringLiteral("Injected read failure on"), fileName(path),
                      QStringLiteral("Input/output error (injected)"));
    }
}

// Says how much of a write may land: nothing returned for all of it, otherwise the count of
// leading bytes. It leaves the throwing to the caller, which has to write those bytes first.
std::optional<qsizetype> FaultyFileSystem::tornWrite(const QString &path, quint64 offset,
                                                     qsizetype size)
{
    _log.append(QStringLiteral("write %1").arg(fileName(path)));
    _calls.emplace_back(FileOp::Write, path);
    const auto point = crashHere(FileOp::Write);
    if (_crashed)
        return 0;
    // The write continues to the tests below, so a byte limit or a rule can still tear it.
    if (point == CrashPoint::After) {
        _crashPending = true;
    } else if (point) {
        _crashed = true;
        // Rounds down: of 101 bytes, 50 land.
        return *point == CrashPoint::Halfway ? size / 2 : 0;
    }
    // With the limit at 80, a write of 100 bytes at 50 lands 30, one starting at 90 lands none,
    // and one ending exactly at 80 passes whole.
    if (_crash && path.endsWith(_crash->first) && offset + quint64(size) > _crash->second) {
        _crashed = true;
        return qsizetype(_crash->second > offset ? _crash->second - offset : 0);
    }
    for (auto rule = _rules.begin(); rule != _rules.end(); ++rule) {
        if (rule->op != FileOp::Write || !path.endsWith(rule->suffix))
            continue;
        if (rule->skip-- > 0)
            continue;
        // Never more than the write holds, since the caller takes that many bytes from its data.
        const qsizetype torn = std::min(rule->tornBytes, size);
        _rules.erase(rule);
        return torn;
    }
    return std::nullopt;
}

bool FaultyFileSystem::exists(const QString &path)
{
    return _real->exists(path);
}

void FaultyFileSystem::createDirectories(const QString &path)
{
    // These calls do not go through crashHere, so a crash still pending has to be looked for here
    // as well.
    if (_crashed || _crashPending)
        throw IoError(QStringLiteral("The process has crashed"));
    _real->createDirectories(path);
}

std::unique_ptr<File> FaultyFileSystem::open(const QString &path, bool create, bool truncate)
{
    // Comes first so that a refused open neither creates nor empties the file.
    check(FileOp::Open, path);
    // shared_from_this requires that the layer itself is held by a shared_ptr.
    return std::make_unique<FaultyFile>(_real->open(path, create, truncate), trackedPath(path),
                                        shared_from_this());
}

std::unique_ptr<File> FaultyFileSystem::openForReading(const QString &path)
{
    check(FileOp::Open, path);
    return std::make_unique<FaultyFile>(_real->openForReading(path), trackedPath(path),
                                        shared_from_this());
}

void FaultyFileSystem::rename(const QString &from, const QString &to)
{
    check(FileOp::Rename, from);
    // Completes the entry that check() has just appended, giving "rename old new".
    _log.last() += QLatin1Char(' ') + fileName(to);
    _real->rename(from, to);
    // An open file keeps its identity under its new name.
    std::erase_if(_openPaths, [](const std::weak_ptr<QString> &path) { return path.expired(); });
    // Runs after the real rename, so if that throws, open files keep their old path. The shared
    // string is changed in place, which every file opened under the old name sees.
    for (const auto &weak : _openPaths) {
        if (const auto path = weak.lock(); path && *path == from)
            *path = to;
    }
}

std::shared_ptr<QString> FaultyFileSystem::trackedPath(const QString &path)
{
    // The returned pointer goes to the file and only a weak one stays here, so the entry expires
    // when the file is closed.
    auto tracked = std::make_shared<QString>(path);
    _openPaths.push_back(tracked);
    return tracked;
}

void FaultyFileSystem::remove(const QString &path)
{
    check(FileOp::Remove, path);
    _real->remove(path);
}

void FaultyFileSystem::syncDirectory(const QString &path)
{
    check(FileOp::SyncDirectory, path);
    if (_diskSyncs)
        _real->syncDirectory(path);
}

std::unique_ptr<FileLock> FaultyFileSystem::lock(const QString &path)
{
    if (_crashed || _crashPending)
        throw IoError(QStringLiteral("The process has crashed"));
    return _real->lock(path);
}

} // namespace pendrel::test
