#pragma once
// The account store: every account record of the user, held in memory under
// its key (an integer, or a text that data files may also hold) and kept in a data file of change
// frames that only grows by appending, until compaction rewrites it with the live frames alone.
//
// Contracts:
// - A write of one record (add, put, remove) returns only after its frame is
//   appended and synced; it throws when it is not, and the change is then
//   undone in memory (with notices) and the file cut back to the end of the
//   last complete write. If even that cut fails, the write throws IoError
//   saying the change may still appear after a restart (its frame may be
//   whole in the file), and the store refuses every further write with
//   StateError, so no later frame can land behind torn bytes.
// - Saves that are not awaited (putSoon) and begun in the same event-loop
//   turn are written together in the next turn: their frames are appended
//   in one write with one sync. Each frame stands alone, so a crash may keep
//   the first of them and tear the rest, as if those saves had not begun.
//   When the write fails, every one of them is undone as a failed put is,
//   and each caller is told.
// - A batch of several records (addAll, removeAll) replaces the data file the
//   way compaction does, so a crash leaves all of it or none of it. It throws
//   when the replacement fails before its rename; the changes are then undone
//   in memory (with notices), the data file is untouched and the partial
//   file removed. When the folder cannot be synced after the rename, the
//   batch stands and the store refuses further writes.
// - The store owns the records it holds: it hands out the very objects, binds
//   each to itself and its key while stored, and unbinds them when they leave
//   (and when the store is destroyed).
// - Change notices are queued and delivered from the event loop afterwards.
// - In a sealed format (one with a FrameSealer) every frame value is sealed
//   under the sealer's key. Without the key the store is locked: its files
//   are held, but no record is loaded and every record operation throws
//   StateError until unseal().
// Opened through StoreLayer; used from one thread.

#include "collections/OTPCollection.h"
#include "collections/RecordStore.h"
#include "store/ChangeNotices.h"
#include "store/EntryTable.h"
#include "store/FrameSealer.h"
#include "store/StoreReading.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pendrel {

class AdapterRegistry;
class File;
class FileLock;
class FileSystem;
class FrameEncoder;
class FrameReader;
struct FrameDamage;

// What an open did about damage in the middle of the data file.
struct StoreRecovery {
    // Bytes that could not be read: the damaged regions and any torn tail.
    quint64 damagedBytes = 0;
    // The accounts loaded from the sound frames.
    qsizetype recoveredAccounts = 0;
    // The exact copy of the file as it was found; empty when it could not
    // be made.
    QString damagedCopyPath;
    // Why the copy could not be made. The data file is then left as it was
    // and the store refuses changes, so that nothing rewrites the damaged
    // bytes before they are kept somewhere.
    QString copyFailure;
};

// Receives the store's console notices (repairs, compaction failures); no
// notice ever contains a field of a record.
using NoticeSink = std::function<void(const QString &)>;

class AccountBox final : public RecordStore {
public:
    // Locks the store, picks its data file (deleting a leftover compaction
    // file, or restoring it when it is all there is), reads the file frame
    // by frame and loads its frames. A damaged tail is cut off with a notice.
    // Damage with sound frames behind it is skipped: the file as found is
    // copied aside first, then compacted, and recovery() reports it. A sound
    // frame that cannot be decoded makes the open throw and nothing is cut.
    // `directory` has no trailing separator.
    // `chooseFormat`, when given, runs once the lock is held and returns the
    // format of the files, so that it may look at them and tidy them up
    // without a running owner of the store changing them meanwhile; the
    // plain default format otherwise. In a sealed format whose sealer holds
    // no key, the store is opened locked: files chosen and held, nothing read.
    // With StoreReading::Later a store that would be read is left unread
    // instead, until read(): every record operation throws StateError until then.
    static std::unique_ptr<AccountBox> open(const QString &name, const QString &directory,
                                            std::shared_ptr<FileSystem> files,
                                            const AdapterRegistry &adapters, NoticeSink notices,
                                            const std::function<StoreFormat()> &chooseFormat = {},
                                            StoreReading reading = StoreReading::Now);

    ~AccountBox() override;
    AccountBox(const AccountBox &) = delete;
    AccountBox &operator=(const AccountBox &) = delete;

    const QString &name() const { return _name; }
    const StoreFormat &format() const { return _format; }
    const QString &dataPath() const { return _dataPath; }

    // Whether the records are out of reach: a sealed format, not yet
    // unsealed (or sealed again).
    bool isSealed() const { return _sealed; }

    // Reads the records of a store opened with StoreReading::Later, with the
    // repairs and failures open would have had; after a throw the store stays
    // unread. Does nothing when the store is read, or sealed (unseal reads it).
    void read();

    // Loads the records once the sealer holds its key, as open does for a
    // plain store, with the same repairs and failures; a sealed value that
    // fails authentication is a torn tail when no sound frame follows it,
    // and otherwise fails the unsealing with FormatError, naming its offset.
    // After a throw the store stays sealed. Does nothing when not sealed.
    void unseal();

    // Drops every record from memory (detaching it) and leaves the store
    // sealed; wiping the key is the sealer's owner's part. Only for a sealed
    // format; does nothing when already sealed.
    void seal();

    // Moves the store into `target` (another extension, another or no
    // sealer): writes every record in the target format to the target's
    // compaction file, syncs it, reads it back and checks that each frame
    // decodes to the record held, then calls `commit`, which makes the
    // target the format the next open takes. Then renames the new file into
    // place, switches to it and overwrites the old data file with zeros
    // (which `commit` may have renamed; deleting it is the caller's part).
    // When anything up to and including `commit` throws, the new file is
    // removed, the store is as it was and the error is rethrown. Throws
    // StateError while sealed or refusing writes.
    void convert(StoreFormat target, const std::function<void()> &commit);
    qsizetype size() const { return qsizetype(_entries.size()); }

    // The report of damage skipped at open, handed out once: to whoever
    // tells the user about it.
    std::optional<StoreRecovery> takeRecovery() { return std::exchange(_recovery, std::nullopt); }

    // All records in ascending key order (integer keys, then text keys): the
    // live objects, not copies.
    std::vector<OTPCollectionPtr> values() const;

    // Stores the record under the next integer key and returns that key. The key
    // stays used even when the write fails. Throws StateError for a record
    // that is already stored (here or elsewhere).
    qint64 add(OTPCollectionPtr record);

    // Adds all records in one write, all or none; returns their keys in order.
    std::vector<qint64> addAll(const std::vector<OTPCollectionPtr> &records);

    // Stores the record under the key (an integer from 0 to 4294967295, or a
    // text), replacing what was there; a record saves itself this way.
    // Throws StateError for a record stored elsewhere or under another key,
    // before anything changes.
    void put(const RecordKey &key, OTPCollectionPtr record) override;

    // Queues the save for the next event-loop turn (see the contracts above).
    // A record saved again before then is written once, and every caller
    // told. Throws, before anything is queued, what put would throw for the
    // key and the record; the other failures reach `done`. Throws StateError
    // without a QCoreApplication.
    void putSoon(const RecordKey &key, OTPCollectionPtr record, SaveDone done) override;

    // Removes the key; its record becomes detached. An absent key writes nothing.
    void remove(const RecordKey &key) override;

    // Removes every present key among `keys` in one write, all or none.
    void removeAll(const std::vector<RecordKey> &keys);

    // One notice per key that a write sets or removes, and per key that an
    // undone write restores. Throws StateError without a QCoreApplication.
    Subscription watch(ChangeListener listener);
    // The same notices, handed over per delivery: the changes of one batch
    // write arrive in one call.
    Subscription watchBatches(ChangeBatchListener listener);

    // Rewrites the data file with the live frames only: writes the
    // compaction file, syncs it, renames it over the data file and syncs the
    // folder. Writes start it by themselves once enough frames are dead; a
    // failure before the rename leaves the data file and the entries as they
    // were, deletes the partial compaction file and throws IoError naming the
    // data file; writes try again after a wait that grows with each failure.
    void compact();

private:
    struct Entry {
        OTPCollectionPtr record;
        // Where the entry's frame lies in the data file. Every entry has one
        // outside a write: writes complete before the operation returns. The
        // values the frame holds are read back from there when they are
        // needed (a failed save, a conversion) instead of being kept beside
        // the record: a copy of every record's fields would cost a large
        // store a quarter of its memory.
        quint64 offset = 0;
        quint32 length = 0;
    };

    // One frame of a write: a put of the record, or a deletion when it is null.
    struct Change {
        RecordKey key;
        OTPCollectionPtr record;
    };

    struct Undo {
        RecordKey key;
        std::optional<Entry> before;
    };

    struct PendingSave {
        RecordKey key;
        OTPCollectionPtr record;
        std::vector<SaveDone> done;
    };

    AccountBox(QString name, const QString &directory, std::shared_ptr<FileSystem> files,
               const AdapterRegistry &adapters, NoticeSink notices);

    void openFiles(const std::function<StoreFormat()> &chooseFormat);
    void load();
    // Loads with `barrier` (sealed, unread) lifted, and puts it back with
    // nothing loaded when the load fails.
    void loadLifting(bool &barrier);
    // Forgets everything load() learnt: records (detached), offsets, keys.
    void unload();
    void checkUnsealed() const;
    void cutTail(const FrameDamage &tail);
    void recover(const FrameReader &reader, const std::optional<FrameDamage> &tail);
    // Writes every entry's stored fields in `target`'s format to `path`,
    // syncs it and reads it back to check it; returns the file and each
    // entry's frame length, in entry order.
    std::unique_ptr<File> writeConverted(const StoreFormat &target, const QString &path,
                                         std::vector<quint32> &lengths);
    // Overwrites the old data file with zeros and deletes it under `path`.
    void wipeOld(std::unique_ptr<File> old, const QString &path);

    void checkBindable(const OTPCollectionPtr &record, const RecordKey &key) const;
    // Writes the changes, each key at most once, as one operation.
    void write(const std::vector<Change> &changes);
    // Writes the encoded frames of the changes: several either all or none
    // (by replacing the file), or appended each on its own.
    void writeEncoded(const std::vector<Change> &changes, const FrameEncoder &encoder,
                      const std::vector<quint32> &lengths, bool allOrNone);
    // Who hears the outcomes of the queued saves: their callers at once
    // (when the write runs in a turn of its own), from the event loop later
    // (when it runs inside another store operation), or nobody (when the
    // store closes).
    enum class Tell { Now, Later, Nobody };
    // Writes the queued saves.
    void flushPendingSaves(Tell tell);
    // The entries outside `changes`, in file order; good until the table of
    // entries next gains or loses a key.
    std::vector<Entry *> framesKeptBy(const std::vector<Change> &changes);
    // Replaces the data file by one holding the frames of `kept` and then
    // `frames`, with the steps of compaction up to the rename; returns where
    // `frames` start. On failure the data file and the entries are as they
    // were and the partial file is removed.
    quint64 replaceData(const std::vector<Entry *> &kept, QByteArrayView frames);
    // Syncs the folder after a replacement and reopens the data file under
    // its own name; when the sync fails, refuses further writes and returns false.
    bool makeReplacementDurable();
    // Makes the changes in memory, with their notices; returns what undoes
    // them, in the order of `changes`. The keys that come or go do so in one
    // pass over the entries, not in one move of them per key.
    std::vector<Undo> apply(const std::vector<Change> &changes);
    void rollBack(std::vector<Undo> &undo);
    // The field values that the entry's frame in the data file holds, read
    // through `reader`; throws when the frame cannot be read back, or no
    // longer reads as it was written.
    OTPCollectionFields storedFields(const Entry &entry, FrameReader &reader) const;
    // Gives a record back the values its frame holds after a failed save of
    // it; when they cannot be read back, refuses further writes instead.
    void restoreStored(const Entry &entry);
    void cutBack(const QString &cause);

    bool compactionDue() const;
    void compactAfterWrite();
    // Writes the frames of `live`, in that order, then `extra`, from the
    // start of `target`.
    void copyLiveFrames(File &target, const std::vector<Entry *> &live, QByteArrayView extra = {});

    QString _name;
    StoreFormat _format;
    bool _sealed = false;
    // Opened with StoreReading::Later and not read yet.
    bool _unread = false;
    QString _directory;
    QString _dataPath;
    QString _compactionPath;
    QString _lockPath;
    std::shared_ptr<FileSystem> _files;
    const AdapterRegistry &_adapters;
    NoticeSink _log;

    std::unique_ptr<FileLock> _lock;
    std::unique_ptr<File> _data;
    // The length of the data file as far as complete writes go.
    quint64 _writeOffset = 0;

    EntryTable<Entry> _entries;
    // The largest integer key loaded or put in this run.
    qint64 _nextKey = -1;
    // Entries replaced or removed since the data file was last compacted (or
    // opened): the dead frames in the file.
    qint64 _superseded = 0;
    // Writes to wait after a failed compaction before trying again, and the
    // wait set by the last failure (0 after a success).
    int _writesBeforeCompactionRetry = 0;
    int _compactionBackoff = 0;
    // Set when the file could not be brought back to a known state.
    std::optional<QString> _refusal;
    std::optional<StoreRecovery> _recovery;

    std::shared_ptr<NoticeChannel> _notices = std::make_shared<NoticeChannel>();
    // Saves begun with putSoon, in the order of their first request, until
    // the turn that writes them.
    std::vector<PendingSave> _pendingSaves;
    // Lets the queued write find out that the store has gone.
    std::shared_ptr<AccountBox *> _self = std::make_shared<AccountBox *>(this);
};

} // namespace pendrel
