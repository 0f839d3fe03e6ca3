#include "store/AccountBox.h"

#include "common/Errors.h"
#include "io/FileSystem.h"
#include "io/ZeroFill.h"
#include "store/AdapterRegistry.h"
#include "store/DamagedFileCopy.h"
#include "store/FrameDecoder.h"
#include "store/FrameEncoder.h"
#include "store/FrameFormat.h"
#include "store/FrameReader.h"
#include "store/LiveFrames.h"

#include <QCoreApplication>
#include <algorithm>
#include <set>

namespace pendrel {
namespace {

constexpr qint64 maxKey = 0xFFFFFFFF;
// Compaction is due once more than this many frames are dead ...
constexpr qint64 minDeadFramesForCompaction = 60;
// ... and they outnumber this share of the live ones: small stores are not
// rewritten for a handful of edits, large ones not for a small fraction.
constexpr double minDeadShareForCompaction = 0.15;
// After a failed compaction, the writes before the first retry, and the
// most the wait grows to as failures repeat.
constexpr int firstCompactionRetry = 16;
constexpr int lastCompactionRetry = 1024;
// Compaction reads through a buffer of this size and writes in batches of at least as much.
constexpr qsizetype copyChunk = 64000;

void checkKey(const RecordKey &key)
{
    const auto integer = key.integer();
    if (integer && (*integer < 0 || *integer > maxKey))
        throw ArgumentError(
            QStringLiteral("The key %1 is outside 0 to %2.").arg(*integer).arg(maxKey));
}

// The failure without the path of the file it happened on: the store's
// helper files are not the user's business, so messages name the data file.
QString reasonOf(const PendrelError &error)
{
    if (const auto *io = dynamic_cast<const IoError *>(&error); io && !io->reason().isEmpty())
        return io->reason();
    return error.message();
}

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PendrelError &error) {
        return reasonOf(error);
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

} // namespace

AccountBox::AccountBox(QString name, const QString &directory, std::shared_ptr<FileSystem> files,
                       const AdapterRegistry &adapters, NoticeSink notices)
    : _name(std::move(name)), _directory(directory),
      _lockPath(directory + QLatin1Char('/') + _name + QStringLiteral(".lock")),
      _files(std::move(files)), _adapters(adapters), _log(std::move(notices))
{
}

AccountBox::~AccountBox()
{
    // What was saved stays saved; nobody is left to be told. A failed write
    // has been undone already; only running out of memory gets to the catch,
    // and a closing store can then do no more than drop the saves.
    try {
        flushPendingSaves(Tell::Nobody);
    } catch (...) {
        _log(QStringLiteral("Changes to \"%1\" could not be saved while it closed.").arg(_name));
    }
    // Records may outlive the store; they must not keep pointing at it.
    for (auto &[key, entry] : _entries)
        entry.record->detach();
}

std::unique_ptr<AccountBox> AccountBox::open(const QString &name, const QString &directory,
                                             std::shared_ptr<FileSystem> files,
                                             const AdapterRegistry &adapters, NoticeSink notices,
                                             const std::function<StoreFormat()> &chooseFormat,
                                             StoreReading reading)
{
    std::unique_ptr<AccountBox> box(
        new AccountBox(name, directory, std::move(files), adapters, std::move(notices)));
    box->openFiles(chooseFormat);
    if (box->_format.sealer && !box->_format.sealer->hasKey())
        box->_sealed = true;
    else if (reading == StoreReading::Later)
        box->_unread = true;
    else
        box->load();
    return box;
}

void AccountBox::read()
{
    if (_unread)
        loadLifting(_unread);
}

void AccountBox::loadLifting(bool &barrier)
{
    // Lifted while it loads: the repair of damage found on the way compacts
    // the file, which the barrier would refuse.
    barrier = false;
    try {
        load();
    } catch (...) {
        unload();
        barrier = true;
        throw;
    }
}

void AccountBox::checkUnsealed() const
{
    if (_sealed)
        throw StateError(QStringLiteral("The account store \"%1\" is locked.").arg(_name));
    if (_unread)
        throw StateError(QStringLiteral("The account store \"%1\" is not read yet.").arg(_name));
}

void AccountBox::unseal()
{
    if (!_sealed)
        return;
    if (!_format.sealer->hasKey())
        throw StateError(
            QStringLiteral("The account store \"%1\" cannot be opened without its key.")
                .arg(_name));
    loadLifting(_sealed);
}

void AccountBox::seal()
{
    if (!_format.sealer || _sealed)
        return;
    flushPendingSaves(Tell::Later);
    unload();
    _sealed = true;
    _unread = false; // unseal() reads it
}

void AccountBox::unload()
{
    for (auto &[key, entry] : _entries)
        entry.record->detach();
    _entries.clear();
    _writeOffset = 0;
    _nextKey = -1;
    _superseded = 0;
    _recovery.reset();
}

void AccountBox::openFiles(const std::function<StoreFormat()> &chooseFormat)
{
    _files->createDirectories(_directory);
    // The lock comes first: the choice of data file below deletes and renames
    // files that a running owner of the store may be using.
    _lock = _files->lock(_lockPath);
    if (chooseFormat)
        _format = chooseFormat();
    _dataPath = _directory + QLatin1Char('/') + _name + QLatin1Char('.') + _format.extension;
    _compactionPath = _dataPath + QLatin1Char('c');

    if (_files->exists(_dataPath)) {
        // A compaction file beside the data file is an unfinished compaction:
        // the data file is complete, the compaction file may not be.
        _files->remove(_compactionPath);
    } else if (_files->exists(_compactionPath)) {
        _log(QStringLiteral("Restoring the account store \"%1\" from its compacted file.")
                 .arg(_name));
        _files->rename(_compactionPath, _dataPath);
        _files->syncDirectory(_directory);
    } else {
        _data = _files->open(_dataPath, true, false);
        _files->syncDirectory(_directory);
        return;
    }
    _data = _files->open(_dataPath, false, false);
}

void AccountBox::load()
{
    FrameReader reader(*_data);
    LiveFrames frames = readLiveFrames(reader, _data->size(), _adapters, _format.sealer.get());
    _writeOffset = frames.end;
    _superseded = frames.superseded;
    _nextKey = frames.largestKey;

    // Each frame is let go once its record is made, so that the records of a
    // large store take the memory of the frames read before them instead of
    // adding to it. They come in key order, so each entry goes at the end.
    _entries.reserve(frames.live.size());
    while (!frames.live.empty()) {
        auto node = frames.live.extract(frames.live.begin());
        const RawFrame &raw = node.mapped();
        const DecodedFrame frame = decodeFrame(raw, _adapters);
        frame.record->attachTo(*this, node.key());
        _entries.insert(std::move(node.key()), Entry{frame.record, raw.offset, raw.length});
    }

    if (!reader.skipped().empty())
        recover(reader, frames.tail);
    else if (frames.tail)
        cutTail(*frames.tail);
}

void AccountBox::cutTail(const FrameDamage &tail)
{
    // A torn or corrupted tail, typically from a crash during a write: the
    // file goes back to the end of its last sound frame, where it starts.
    _log(QStringLiteral(
             "Repairing the damaged account store \"%1\": %2 at byte %3; cutting %4 bytes.")
             .arg(_name, tail.reason)
             .arg(tail.offset)
             .arg(tail.length));
    _data->truncate(tail.offset);
    _data->sync();
}

void AccountBox::recover(const FrameReader &reader, const std::optional<FrameDamage> &tail)
{
    // Damage with sound frames behind it is not a crash artefact: the bytes
    // changed where they lay. The frames around it stay; the file as found
    // is copied aside before anything rewrites it, and the user is told.
    StoreRecovery report;
    for (const FrameDamage &damage : reader.skipped())
        report.damagedBytes += damage.length;
    if (tail)
        report.damagedBytes += tail->length;
    report.recoveredAccounts = size();
    const FrameDamage &first = reader.skipped().front();
    _log(QStringLiteral("Recovering the damaged account store \"%1\": %2 at byte %3; %4 bytes "
                        "could not be read, %5 accounts were recovered.")
             .arg(_name, first.reason)
             .arg(first.offset)
             .arg(report.damagedBytes)
             .arg(report.recoveredAccounts));

    try {
        report.damagedCopyPath = keepDamagedCopy(*_files, *_data, _dataPath, _directory);
    } catch (const PendrelError &error) {
        report.copyFailure = error.message();
        _refusal = QStringLiteral("The account store \"%1\" accepts no changes: its damaged file "
                                  "could not be copied aside (%2), so it stays as it was found.")
                       .arg(_name, error.message());
        _log(*_refusal);
        _recovery = std::move(report);
        return;
    }
    _log(QStringLiteral("The damaged file of the account store \"%1\" was kept at %2.")
             .arg(_name, report.damagedCopyPath));
    _recovery = std::move(report);

    // Writes go right behind the last sound frame, so the torn bytes after
    // it go now, in case the compaction below fails.
    if (tail) {
        _data->truncate(_writeOffset);
        _data->sync();
    }
    // The damaged regions are dead weight like superseded frames; the
    // compaction leaves the live frames alone in the file.
    _superseded += qint64(reader.skipped().size());
    try {
        compact();
    } catch (const PendrelError &error) {
        _log(QStringLiteral("Compacting the account store \"%1\" failed: %2")
                 .arg(_name, error.message()));
    }
}

std::vector<OTPCollectionPtr> AccountBox::values() const
{
    checkUnsealed();
    std::vector<OTPCollectionPtr> records;
    records.reserve(_entries.size());
    for (const auto &[key, entry] : _entries)
        records.push_back(entry.record);
    return records;
}

Subscription AccountBox::watch(ChangeListener listener)
{
    return _notices->subscribe(std::move(listener));
}

Subscription AccountBox::watchBatches(ChangeBatchListener listener)
{
    return _notices->subscribe(std::move(listener));
}

void AccountBox::checkBindable(const OTPCollectionPtr &record, const RecordKey &key) const
{
    if (!record)
        throw ArgumentError(QStringLiteral("No account was given."));
    if (!record->isStored())
        return;
    if (record->store() != this)
        throw StateError(QStringLiteral("This account already belongs to another store."));
    if (record->key() != key)
        throw StateError(QStringLiteral("This account is already stored under the key %1.")
                             .arg(record->key()->toString()));
}

qint64 AccountBox::add(OTPCollectionPtr record)
{
    return addAll({std::move(record)}).front();
}

std::vector<qint64> AccountBox::addAll(const std::vector<OTPCollectionPtr> &records)
{
    std::set<const OTPCollection *> seen;
    for (const auto &record : records) {
        if (!record)
            throw ArgumentError(QStringLiteral("No account was given."));
        if (record->isStored() || !seen.insert(record.get()).second)
            throw StateError(
                QStringLiteral("This account is already stored; it can only be saved."));
    }
    if (records.empty())
        return {};
    if (qint64(records.size()) > maxKey - _nextKey)
        throw RangeError(
            QStringLiteral("The store has no keys left for %1 more accounts.").arg(records.size()));

    std::vector<Change> changes;
    std::vector<qint64> keys;
    for (const auto &record : records) {
        const qint64 key = _nextKey + 1 + qint64(keys.size());
        keys.push_back(key);
        changes.push_back({key, record});
    }
    write(changes);
    return keys;
}

void AccountBox::put(const RecordKey &key, OTPCollectionPtr record)
{
    checkKey(key);
    checkBindable(record, key);
    write({{key, std::move(record)}});
}

void AccountBox::putSoon(const RecordKey &key, OTPCollectionPtr record, SaveDone done)
{
    checkKey(key);
    checkBindable(record, key);
    auto *app = QCoreApplication::instance();
    if (!app)
        throw StateError(QStringLiteral("Saves that are not awaited need an event loop."));
    for (PendingSave &save : _pendingSaves) {
        if (save.key == key) {
            save.done.push_back(std::move(done));
            return;
        }
    }
    _pendingSaves.push_back({key, std::move(record), {}});
    _pendingSaves.back().done.push_back(std::move(done));
    if (_pendingSaves.size() > 1)
        return;
    QMetaObject::invokeMethod(
        app,
        [self = std::weak_ptr<AccountBox *>(_self)] {
            if (const auto box = self.lock())
                (*box)->flushPendingSaves(Tell::Now);
        },
        Qt::QueuedConnection);
}

void AccountBox::flushPendingSaves(Tell tell)
{
    std::vector<PendingSave> pending = std::exchange(_pendingSaves, {});
    if (pending.empty())
        return;

    // Each save's own failure, when its value cannot be stored; the write's
    // failure is everyone's.
    std::vector<std::exception_ptr> failures(pending.size());
    std::vector<Change> changes;
    std::vector<std::size_t> written;
    FrameEncoder encoder(_format.sealer.get());
    std::vector<quint32> lengths;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PendingSave &save = pending[i];
        // Removed, replaced or sealed away meanwhile: nothing left to save.
        const Entry *found = _entries.find(save.key);
        if (!found || found->record != save.record)
            continue;
        try {
            lengths.push_back(encoder.appendPut(save.key, *save.record, _adapters.writer()));
            changes.push_back({save.key, save.record});
            written.push_back(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    if (!changes.empty()) {
        try {
            if (_refusal)
                throw StateError(*_refusal);
            writeEncoded(changes, encoder, lengths, false);
        } catch (...) {
            for (const std::size_t i : written)
                failures[i] = std::current_exception();
        }
    }
    if (tell == Tell::Nobody)
        return;

    for (std::size_t i = 0; i < pending.size(); ++i) {
        for (SaveDone &done : pending[i].done) {
            auto deliver = [done = std::move(done), failure = failures[i]] {
                if (!failure) {
                    done(nullptr);
                    return;
                }
                try {
                    std::rethrow_exception(failure);
                } catch (const PendrelError &error) {
                    done(&error);
                }
            };
            if (tell == Tell::Now)
                deliver();
            else
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver),
                                          Qt::QueuedConnection);
        }
    }
}

void AccountBox::remove(const RecordKey &key)
{
    removeAll({key});
}

void AccountBox::removeAll(const std::vector<RecordKey> &keys)
{
    checkUnsealed();
    std::set<RecordKey> seen;
    std::vector<Change> changes;
    for (const RecordKey &key : keys)
        if (_entries.contains(key) && seen.insert(key).second)
            changes.push_back({key, nullptr});
    if (!changes.empty())
        write(changes);
}

std::vector<AccountBox::Undo> AccountBox::apply(const std::vector<Change> &changes)
{
    std::vector<Undo> undo;
    undo.reserve(changes.size());
    // Keys that come or go change the shape of the table; they do so
    // together once every change has been seen.
    std::vector<EntryTable<Entry>::Item> added;
    std::vector<RecordKey> removed;
    for (const Change &change : changes) {
        std::optional<Entry> before;
        if (Entry *found = _entries.find(change.key)) {
            before = *found;
            if (before->record != change.record)
                before->record->detach();
            ++_superseded;
            // Where the new frame lies is set once it is written.
            if (change.record)
                *found = Entry{change.record};
            else
                removed.push_back(change.key);
        } else if (change.record) {
            added.push_back({change.key, Entry{change.record}});
        }
        if (change.record) {
            // Raised here and never lowered: a key taken by a write stays used
            // even when the write fails.
            if (const auto integer = change.key.integer())
                _nextKey = std::max(_nextKey, *integer);
            change.record->attachTo(*this, change.key);
        }
        if (change.record || before)
            _notices->queue({change.key, change.record});
        undo.push_back({change.key, std::move(before)});
    }
    _entries.eraseAll(std::move(removed));
    _entries.insertAll(std::move(added));
    return undo;
}

void AccountBox::write(const std::vector<Change> &changes)
{
    checkUnsealed();
    if (_refusal)
        throw StateError(*_refusal);

    // One frame is appended: a crash can only tear it, and a torn frame fails
    // its checksum and is cut at the next open. Several appended frames could
    // be cut between two of them, leaving part of the batch, so a batch
    // replaces the whole file instead, which lands whole or not at all. The
    // replacement leaves out the old frames of the batch's keys, so it needs
    // no deletion frames.
    const bool replacing = changes.size() > 1;

    // Encoded before anything changes: a value that cannot be stored leaves
    // the store exactly as it was.
    FrameEncoder encoder(_format.sealer.get());
    std::vector<quint32> lengths;
    lengths.reserve(changes.size());
    for (const Change &change : changes) {
        if (change.record)
            lengths.push_back(encoder.appendPut(change.key, *change.record, _adapters.writer()));
        else
            lengths.push_back(replacing ? 0 : encoder.appendDeletion(change.key));
    }
    writeEncoded(changes, encoder, lengths, true);
}

void AccountBox::writeEncoded(const std::vector<Change> &changes, const FrameEncoder &encoder,
                              const std::vector<quint32> &lengths, bool allOrNone)
{
    const bool replacing = allOrNone && changes.size() > 1;
    const qint64 supersededBefore = _superseded;
    std::vector<Undo> undo = apply(changes);
    // Taken once the changes have their places in the table: up to the
    // replacement nothing moves them.
    std::vector<Entry *> kept;
    if (replacing)
        kept = framesKeptBy(changes);

    quint64 offset = _writeOffset;
    try {
        if (replacing) {
            offset = replaceData(kept, encoder.bytes());
        } else {
            _data->writeAt(_writeOffset, encoder.bytes());
            _data->sync();
        }
    } catch (...) {
        rollBack(undo);
        _superseded = supersededBefore;
        if (!replacing)
            cutBack(describe(std::current_exception()));
        throw;
    }

    for (size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].record) {
            Entry &entry = *_entries.find(changes[i].key);
            entry.offset = offset;
            entry.length = lengths[i];
        }
        offset += lengths[i];
    }
    _writeOffset = offset;

    if (_writesBeforeCompactionRetry > 0)
        --_writesBeforeCompactionRetry;
    // A batch whose folder sync fails stands: it is whole in the file under
    // the data file's name, and the old file that a power cut might bring
    // back holds none of it.
    if (replacing)
        makeReplacementDurable();
    else if (compactionDue())
        compactAfterWrite();
}

std::vector<AccountBox::Entry *> AccountBox::framesKeptBy(const std::vector<Change> &changes)
{
    std::set<RecordKey> changed;
    for (const Change &change : changes)
        changed.insert(change.key);
    std::vector<Entry *> kept;
    kept.reserve(_entries.size());
    for (auto &[key, entry] : _entries)
        if (!changed.count(key))
            kept.push_back(&entry);
    std::sort(kept.begin(), kept.end(),
              [](const Entry *a, const Entry *b) { return a->offset < b->offset; });
    return kept;
}

quint64 AccountBox::replaceData(const std::vector<Entry *> &kept, QByteArrayView frames)
{
    std::unique_ptr<File> replacement;
    const auto clearAway = [&] {
        // The data file is untouched. A full disk is the usual cause, and the
        // partial file would keep the space it took until the next open, so
        // it goes at once if it can.
        replacement.reset();
        try {
            _files->remove(_compactionPath);
        } catch (const PendrelError &error) {
            _log(QStringLiteral("The unfinished rewrite of \"%1\" could not be cleared away "
                                "(%2); the next open clears it.")
                     .arg(_dataPath, reasonOf(error)));
        }
    };
    try {
        replacement = _files->open(_compactionPath, true, true);
        copyLiveFrames(*replacement, kept, frames);
        // Complete and durable before it takes the data file's name, so the
        // name never points at a half-written file.
        replacement->sync();
        _files->rename(_compactionPath, _dataPath);
    } catch (const PendrelError &error) {
        clearAway();
        // Named after the file the user knows, not the temporary one.
        throw IoError(QStringLiteral("Could not write the account store file \"%1\": %2")
                          .arg(_dataPath, reasonOf(error)));
    } catch (...) {
        clearAway();
        throw;
    }

    _data = std::move(replacement);
    quint64 offset = 0;
    for (Entry *entry : kept) {
        entry->offset = offset;
        offset += entry->length;
    }
    // The replacement holds live frames only.
    _superseded = 0;
    return offset;
}

bool AccountBox::makeReplacementDurable()
{
    // Until the rename is durable, a power cut may bring the old file back,
    // and with it lose every write appended to the new one: no later write
    // may land in a file that could still be swapped back.
    try {
        _files->syncDirectory(_directory);
    } catch (const PendrelError &error) {
        _refusal = QStringLiteral("The account store file \"%1\" accepts no more changes: its "
                                  "rewritten form could not be made durable (%2). Restart the "
                                  "application.")
                       .arg(_dataPath, reasonOf(error));
        _log(*_refusal);
        return false;
    }
    // The handle was opened under the compaction file's name; later failures
    // must name the file the user knows. Should the reopen fail, the handle
    // in hand is the same file and serves on.
    try {
        _data = _files->open(_dataPath, false, false);
    } catch (const PendrelError &error) {
        _log(error.message());
    }
    return true;
}

void AccountBox::rollBack(std::vector<Undo> &undo)
{
    // Keys the write added go, keys it removed come back: together at the
    // end, as apply() changed them. The keys of one write are distinct;
    // newest first, the notices tell the undoing in reverse.
    std::vector<RecordKey> added;
    std::vector<EntryTable<Entry>::Item> removed;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        Entry *found = _entries.find(it->key);
        if (found && (!it->before || found->record != it->before->record))
            found->record->detach();
        if (it->before) {
            Entry &before = *it->before;
            // A record saved in place was changed before the failed save; it
            // gets the values back that its frame in the file holds.
            restoreStored(before);
            before.record->attachTo(*this, it->key);
            _notices->queue({it->key, before.record});
            if (found)
                *found = std::move(before);
            else
                removed.push_back({it->key, std::move(before)});
        } else {
            if (found)
                added.push_back(it->key);
            _notices->queue({it->key, nullptr});
        }
    }
    _entries.eraseAll(std::move(added));
    _entries.insertAll(std::move(removed));
}

OTPCollectionFields AccountBox::storedFields(const Entry &entry, FrameReader &reader) const
{
    // The frame was sound when it was read or written; changed bytes since
    // then must not come back as an account's values.
    QString reason;
    std::optional<RawFrame> raw = reader.frameAt(entry.offset, &reason);
    if (!raw || raw->length != entry.length)
        throw FormatError(
            QStringLiteral("The frame at byte %1 has changed since it was written: %2.")
                .arg(entry.offset)
                .arg(raw ? QStringLiteral("its length is not the same") : reason));
    if (_format.sealer) {
        raw = unsealFrame(*raw, *_format.sealer);
        if (!raw)
            throw FormatError(
                QStringLiteral("The sealed value of the frame at byte %1 fails authentication.")
                    .arg(entry.offset));
    }
    return decodeFrame(*raw, _adapters).record->fields();
}

void AccountBox::restoreStored(const Entry &entry)
{
    try {
        FrameReader reader(*_data);
        entry.record->assign(storedFields(entry, reader));
    } catch (const PendrelError &error) {
        // The record keeps values that its frame does not hold; no later
        // write may go on from a memory that differs from the file.
        _refusal = QStringLiteral("The account store \"%1\" accepts no changes: after a failed "
                                  "save, the stored values of an account could not be read back "
                                  "(%2). Restart the application to make further changes.")
                       .arg(_name, reasonOf(error));
        _log(*_refusal);
    }
}

void AccountBox::cutBack(const QString &cause)
{
    // Whatever part of the failed write reached the file must go before any
    // other frame follows it, or the next open would cut at the torn bytes
    // and lose the writes behind them.
    try {
        _data->truncate(_writeOffset);
        _data->sync();
    } catch (const PendrelError &error) {
        // The failed frames may be whole in the file, and the next open
        // would load them: the user must not take the change as lost.
        _refusal =
            QStringLiteral("Could not save the change to \"%1\" (%2), and the file could not "
                           "be brought back (%3), so the change may still appear after a "
                           "restart. Restart the application to make further changes.")
                .arg(_dataPath, cause, reasonOf(error));
        _log(*_refusal);
        throw IoError(*_refusal);
    }
}

bool AccountBox::compactionDue() const
{
    if (_writesBeforeCompactionRetry > 0 || _superseded <= minDeadFramesForCompaction)
        return false;
    return _entries.empty() ||
           double(_superseded) / double(_entries.size()) > minDeadShareForCompaction;
}

void AccountBox::compactAfterWrite()
{
    // The write that got here is complete and synced; a failed compaction
    // changes nothing about it, so it is reported to the console, not to the
    // caller of the write.
    try {
        compact();
    } catch (const PendrelError &error) {
        _log(error.message());
    }
}

void AccountBox::compact()
{
    checkUnsealed();
    if (_refusal)
        throw StateError(*_refusal);
    if (_superseded == 0)
        return;

    try {
        _writeOffset = replaceData(framesKeptBy({}), {});
    } catch (const PendrelError &error) {
        // Retried after a number of writes that doubles with every failure
        // in a row, so a disk that stays full costs one copy of the live
        // frames now and then instead of one per write.
        _compactionBackoff =
            std::min(_compactionBackoff == 0 ? firstCompactionRetry : 2 * _compactionBackoff,
                     lastCompactionRetry);
        _writesBeforeCompactionRetry = _compactionBackoff;
        throw IoError(QStringLiteral("Could not compact the account store file \"%1\": %2")
                          .arg(_dataPath, reasonOf(error)));
    }
    _writesBeforeCompactionRetry = 0;
    _compactionBackoff = 0;
    if (!makeReplacementDurable())
        throw StateError(*_refusal);
}

void AccountBox::copyLiveFrames(File &target, const std::vector<Entry *> &live,
                                QByteArrayView extra)
{
    QByteArray window(copyChunk, Qt::Uninitialized);
    quint64 windowStart = 0;
    qsizetype windowSize = 0;
    QByteArray batch;
    batch.reserve(2 * copyChunk);
    quint64 written = 0;

    for (const Entry *entry : live) {
        quint64 position = entry->offset;
        const quint64 end = entry->offset + entry->length;
        while (position < end) {
            if (position < windowStart || position >= windowStart + quint64(windowSize)) {
                windowStart = position;
                windowSize = _data->readAt(position, window.data(), copyChunk);
                if (windowSize == 0)
                    throw RangeError(
                        QStringLiteral(
                            "The data file of the account store \"%1\" ends before byte %2.")
                            .arg(_name)
                            .arg(end));
            }
            const quint64 available = windowStart + quint64(windowSize) - position;
            const qsizetype take = qsizetype(std::min(end - position, available));
            batch.append(window.constData() + (position - windowStart), take);
            position += quint64(take);
        }
        if (batch.size() >= copyChunk) {
            target.writeAt(written, batch);
            written += quint64(batch.size());
            batch.clear();
        }
    }
    if (!batch.isEmpty()) {
        target.writeAt(written, batch);
        written += quint64(batch.size());
    }
    if (!extra.isEmpty())
        target.writeAt(written, extra);
}

std::unique_ptr<File> AccountBox::writeConverted(const StoreFormat &target, const QString &path,
                                                 std::vector<quint32> &lengths)
{
    // What the file holds for each record, not the record's present fields:
    // changes not yet saved stay unsaved. The plain frames are what each
    // frame must read back as, compared byte for byte: the file keeps some
    // fields less precisely than memory does (times in milliseconds).
    FrameEncoder encoder(target.sealer.get());
    FrameEncoder expected;
    std::vector<quint32> expectedLengths;
    // One reader for all: its window holds the neighbours of each frame read.
    FrameReader current(*_data);
    for (const auto &[key, entry] : _entries) {
        const OTPCollectionPtr stored = OTPCollection::create(storedFields(entry, current));
        lengths.push_back(encoder.appendPut(key, *stored, _adapters.writer()));
        expectedLengths.push_back(expected.appendPut(key, *stored, _adapters.writer()));
    }
    std::unique_ptr<File> file = _files->open(path, true, true);
    file->writeAt(0, encoder.bytes());
    file->sync();

    // Read back from the disk's copy as the next open will, so that nothing
    // old is given up for a file that does not hold every record.
    FrameReader reader(*file);
    size_t index = 0;
    qsizetype expectedAt = 0;
    while (auto raw = reader.next()) {
        if (target.sealer) {
            raw = unsealFrame(*raw, *target.sealer);
            if (!raw)
                break;
        }
        if (index == expectedLengths.size())
            break;
        const QByteArrayView contents =
            QByteArrayView(expected.bytes())
                .sliced(expectedAt + frame::lengthSize,
                        expectedLengths[index] - frame::lengthSize - frame::checksumSize);
        if (raw->contents != contents || !decodeFrame(*raw, _adapters).record)
            break;
        expectedAt += expectedLengths[index];
        ++index;
    }
    if (index != expectedLengths.size() || !reader.skipped().empty() || reader.tail())
        throw IoError(QStringLiteral("The rewritten account store file \"%1\" does not read back "
                                     "as written.")
                          .arg(path));
    return file;
}

void AccountBox::convert(StoreFormat target, const std::function<void()> &commit)
{
    checkUnsealed();
    // The new file is written from what the old one holds.
    flushPendingSaves(Tell::Later);
    if (_refusal)
        throw StateError(*_refusal);
    if (target.sealer && !target.sealer->hasKey())
        throw StateError(
            QStringLiteral("The new format of the account store \"%1\" has no key.").arg(_name));
    const QString dataPath =
        _directory + QLatin1Char('/') + _name + QLatin1Char('.') + target.extension;
    if (dataPath == _dataPath)
        throw ArgumentError(
            QStringLiteral("The account store \"%1\" already uses that file.").arg(_name));
    const QString compactionPath = dataPath + QLatin1Char('c');

    std::vector<quint32> lengths;
    std::unique_ptr<File> converted;
    try {
        converted = writeConverted(target, compactionPath, lengths);
        commit();
    } catch (...) {
        converted.reset();
        try {
            _files->remove(compactionPath);
        } catch (const PendrelError &error) {
            _log(QStringLiteral("The unfinished rewrite of \"%1\" could not be cleared away "
                                "(%2); the next open clears it.")
                     .arg(_dataPath, reasonOf(error)));
        }
        throw;
    }

    // The new format is in force on disk from here on: the store follows it
    // whatever happens to the steps that tidy up.
    std::unique_ptr<File> old = std::exchange(_data, std::move(converted));
    const QString oldPath = std::exchange(_dataPath, dataPath);
    _compactionPath = compactionPath;
    _format = std::move(target);
    quint64 offset = 0;
    auto length = lengths.begin();
    for (auto &[key, entry] : _entries) {
        entry.offset = offset;
        entry.length = *length++;
        offset += entry.length;
    }
    _writeOffset = offset;
    _superseded = 0;
    _writesBeforeCompactionRetry = 0;
    _compactionBackoff = 0;

    try {
        _files->rename(compactionPath, dataPath);
    } catch (const PendrelError &error) {
        // The next open takes the file under its compaction name.
        _refusal = QStringLiteral("The account store file \"%1\" accepts no more changes: it "
                                  "could not be given its name (%2). Restart the application.")
                       .arg(dataPath, reasonOf(error));
        _log(*_refusal);
    }
    if (!_refusal)
        makeReplacementDurable();
    wipeOld(std::move(old), oldPath);
}

void AccountBox::wipeOld(std::unique_ptr<File> old, const QString &path)
{
    // Best effort: the file system may keep the old blocks elsewhere, but
    // the file itself no longer holds what it held.
    try {
        zeroFill(*old);
        old.reset();
        _files->remove(path);
        _files->remove(path + QLatin1Char('c'));
        _files->syncDirectory(_directory);
    } catch (const PendrelError &error) {
        _log(QStringLiteral("The former file of the account store \"%1\" could not be cleared "
                            "away: %2")
                 .arg(_name, reasonOf(error)));
    }
}

} // namespace pendrel
