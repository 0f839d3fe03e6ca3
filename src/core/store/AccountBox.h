#pragma once
// The account store: every account record of the user, held in memory under
// its key (an integer, or a text that data files may also hold) and kept in a data file of change
// frames that only grows by appending, until compaction rewrites it with the live frames alone.
//
// Contracts:
// - A write (add, put, remove and their batch forms) returns only after its
//   frames are appended in one write and synced; it throws when they are not,
//   and the change is then undone in memory (with notices) and the file cut
//   back to the end of the last complete write. If even that cut fails, the
//   write throws IoError saying the change may still appear after a restart
//   (its frames may be whole in the file), and the store refuses every
//   further write with StateError, so no later frame can land behind torn
//   bytes.
// - The store owns the records it holds: it hands out the very objects, binds
//   each to itself and its key while stored, and unbinds them when they leave
//   (and when the store is destroyed).
// - Change notices are queued and delivered from the event loop afterwards.
// Opened through StoreLayer; used from one thread.

#include "collections/OTPCollection.h"
#include "collections/RecordStore.h"
#include "store/ChangeNotices.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pendrel {

class AdapterRegistry;
class File;
class FileLock;
class FileSystem;

// Receives the store's console notices (repairs, compaction failures); no
// notice ever contains a field of a record.
using NoticeSink = std::function<void(const QString &)>;

class AccountBox final : public RecordStore {
public:
    // Locks the store, picks its data file (deleting a leftover compaction
    // file, or restoring it when it is all there is), reads the file in one
    // go and loads its frames. A damaged tail is cut off with a notice; a
    // sound frame that cannot be decoded makes the open throw and nothing is
    // cut. `directory` has no trailing separator.
    static std::unique_ptr<AccountBox> open(const QString &name, const QString &directory,
                                            std::shared_ptr<FileSystem> files,
                                            const AdapterRegistry &adapters, NoticeSink notices);

    ~AccountBox() override;
    AccountBox(const AccountBox &) = delete;
    AccountBox &operator=(const AccountBox &) = delete;

    const QString &name() const { return _name; }
    qsizetype size() const { return qsizetype(_entries.size()); }

    // All records in ascending key order (integer keys, then text keys): the
    // live objects, not copies.
    std::vector<OTPCollectionPtr> values() const;

    // Stores the record under the next integer key and returns that key. The key
    // stays used even when the write fails. Throws StateError for a record
    // that is already stored (here or elsewhere).
    qint64 add(OTPCollectionPtr record);

    // Adds all records with one write and one sync; returns their keys in order.
    std::vector<qint64> addAll(const std::vector<OTPCollectionPtr> &records);

    // Stores the record under the key (an integer from 0 to 4294967295, or a
    // text), replacing what was there; a record saves itself this way.
    // Throws StateError for a record stored elsewhere or under another key,
    // before anything changes.
    void put(const RecordKey &key, OTPCollectionPtr record) override;

    // Removes the key; its record becomes detached. An absent key writes nothing.
    void remove(const RecordKey &key) override;

    // Removes every present key among `keys` with one write and one sync.
    void removeAll(const std::vector<RecordKey> &keys);

    // One notice per key that a write sets or removes, and per key that an
    // undone write restores. Throws StateError without a QCoreApplication.
    Subscription watch(ChangeListener listener);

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
        // The field values that the entry's frame holds, to put back into the
        // record when a later write of it fails.
        OTPCollectionFields stored;
        // Where the entry's frame lies in the data file. Every entry has one
        // outside a write: writes complete before the operation returns.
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

    AccountBox(QString name, const QString &directory, std::shared_ptr<FileSystem> files,
               const AdapterRegistry &adapters, NoticeSink notices);

    void openFiles();
    void load(QByteArrayView data);

    void checkBindable(const OTPCollectionPtr &record, const RecordKey &key) const;
    void write(const std::vector<Change> &changes);
    std::optional<Entry> apply(const Change &change);
    void rollBack(std::vector<Undo> &undo);
    void cutBack(const QString &cause);

    bool compactionDue() const;
    void compactAfterWrite();
    [[noreturn]] void failCompaction(const QString &reason);
    void copyLiveFrames(File &target, const std::vector<Entry *> &live);

    QString _name;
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

    std::map<RecordKey, Entry> _entries;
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

    std::shared_ptr<NoticeChannel> _notices = std::make_shared<NoticeChannel>();
};

} // namespace pendrel
