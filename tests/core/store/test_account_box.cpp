// The account store as the screens use it: keys, records, notices,
// compaction, restarts.

#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "common/Errors.h"
#include "store/Collection.h"
#include "store/OTPCollectionAdapter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <span>
#include <sys/stat.h>

namespace pendrel::test {
namespace {

using AccountStore = StoreFixture;

// Exercises the account store through its public calls on real files in the test folder, then
// compares three views of the result: the records in memory, the frames in the data file and the
// change notices. Notices are queued, so a test sees them only once posted events are sent, which
// the log helper does. Many tests restart and open the box again, because only what a new layer
// reads back was really stored; a box reference taken before a restart is not used after it. File
// modes come from stat, with 0 for a path that cannot be read, which matches no expected mode.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Collects the notices of a store as "key:name" or "key:-" for a removal.
struct NoticeLog {
    // The callback captures this, so a log has to stay where it was built; after a copy or move
    // the store would still write to the old object.
    explicit NoticeLog(AccountBox &box)
        : subscription(box.watch([this](const BoxChange &change) {
              seen.append(change.key.toString() + QLatin1Char(':') +
                          (change.value ? change.value->accountName : QStringLiteral("-")));
          }))
    {
    }
    // Sending the posted events runs the callback. The list is then handed over and left empty, so
    // each call returns only what arrived since the previous one.
    QStringList delivered()
    {
        QCoreApplication::sendPostedEvents();
        return std::exchange(seen, {});
    }
    // Declared before the subscription, so the list exists when the callback is registered and is
    // destroyed after the subscription.
    QStringList seen;
    Subscription subscription;
};

TEST_F(AccountStore, FirstStartCreatesOwnerOnlyFilesAndHandsOutKeysFromZero)
{
    AccountBox &box = openBox();
    EXPECT_TRUE(box.values().empty());
    EXPECT_EQ(modeOf(databaseDir()), 0700);
    EXPECT_EQ(modeOf(dataPath()), 0600);
    EXPECT_EQ(modeOf(databaseDir() + QStringLiteral("/otp_collection.lock")), 0600);
    // A store without records is a file of zero bytes. With no header to account for, other tests
    // can treat the file size as the sum of its frames.
    EXPECT_EQ(dataSize(), 0);

    EXPECT_EQ(box.add(makeAccount(QStringLiteral("a"))), 0);
    EXPECT_EQ(box.add(makeAccount(QStringLiteral("b"))), 1);
}

TEST_F(AccountStore, NamesAreCaseInsensitiveAndTheAccessorFindsOnlyOpenStores)
{
    AccountBox &box = openBox();
    // Comparing addresses shows that another spelling of the name returns the store already open
    // and not a second object on the same file.
    EXPECT_EQ(&layer->open(QStringLiteral("OTP_Collection")), &box);
    EXPECT_EQ(&layer->store(QStringLiteral("Otp_collection")), &box);
    EXPECT_THROW(layer->store(QStringLiteral("other")), StateError);
    // The process-wide layer has opened nothing in this test program.
    EXPECT_THROW(Collection::otpStorageTable(), StateError);

    // The name becomes part of file names in the database folder, so an empty name, a path
    // separator and a parent folder are all refused.
    for (const QString &bad :
         {QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("..")})
        EXPECT_THROW(layer->open(bad), ArgumentError) << bad.toStdString();
    // A layer without a directory has nowhere to put its files, so even a valid name fails, with
    // StateError and not ArgumentError.
    StoreLayer noDirectory;
    EXPECT_THROW(noDirectory.open(QStringLiteral("otp_collection")), StateError);
}

// Valid ids run from 0 to 223: -1 and 224 lie just outside, and 223 is accepted as the last one.
// An id that is already registered is refused with the same error type as one out of range.
TEST_F(AccountStore, CodecTypeIdsMustBeInRangeAndUnique)
{
    // A stub that carries nothing but an id. Its codec methods can stay empty because this test
    // opens no store and so never encodes a record.
    struct Adapter final : RecordAdapter {
        explicit Adapter(int typeId) : _typeId(typeId) {}
        int typeId() const override { return _typeId; }
        OTPCollectionPtr read(BinaryReader &) const override { return nullptr; }
        void check(BinaryReader &) const override {}
        void write(BinaryWriter &, const OTPCollection &) const override {}
        int _typeId;
    };
    EXPECT_THROW(layer->registerAdapter(std::make_shared<Adapter>(-1)), ArgumentError);
    EXPECT_THROW(layer->registerAdapter(std::make_shared<Adapter>(224)), ArgumentError);
    EXPECT_THROW(layer->registerAdapter(std::make_shared<Adapter>(0)),
                 ArgumentError); // the fixture's codec
    EXPECT_NO_THROW(layer->registerAdapter(std::make_shared<Adapter>(223)));
}

// The next key is one above the highest key known to the running store, or found in any frame when
// the file is read. Here a, b and c take 0, 1 and 2, and 2 is removed. In the same run the next
// key is 3; after a plain restart it is still 3, because the frames of key 2 remain in the file.
// Compaction drops them, so the restarted store sees 1 as the highest and hands out 2.
TEST_F(AccountStore, KeysAfterADeletionDependOnWhatTheFileStillHolds)
{
    enum class Then { SameRun, Restart, CompactAndRestart };
    for (const auto &[then, expectedKey] :
         {std::pair{Then::SameRun, 3}, {Then::Restart, 3}, {Then::CompactAndRestart, 2}}) {
        // The restart comes before the file is removed, so each case begins with an empty store
        // and its keys start at 0 again.
        restart();
        QFile::remove(dataPath());
        AccountBox &box = openBox();
        for (const char *name : {"a", "b", "c"})
            box.add(makeAccount(QString::fromLatin1(name)));
        box.remove(2);
        if (then == Then::CompactAndRestart)
            box.compact();
        if (then != Then::SameRun)
            restart();
        EXPECT_EQ(openBox().add(makeAccount(QStringLiteral("d"))), expectedKey) << int(then);
    }
}

// Opening with StoreReading::Later takes the lock but leaves the contents unread. Until read() is
// called, both reading and changing throw StateError, so no key can be handed out before the keys
// in the file are known.
TEST_F(AccountStore, AStoreReadLaterIsHeldAtOnceAndReadOnRequest)
{
    AccountBox &first = openBox();
    for (const char *name : {"a", "b"})
        first.add(makeAccount(QString::fromLatin1(name)));
    restart();
    const QByteArray before = readData();

    AccountBox &box = layer->open(QStringLiteral("otp_collection"), {}, StoreReading::Later);
    // Locked against other copies, but nothing read or written yet.
    EXPECT_THROW(newLayer()->open(QStringLiteral("otp_collection")), StoreLockedError);
    EXPECT_THROW(box.values(), StateError);
    EXPECT_THROW(box.add(makeAccount(QStringLiteral("c"))), StateError);
    EXPECT_EQ(readData(), before);

    box.read();
    EXPECT_EQ(keysOf(box), (std::vector<qint64>{0, 1}));
    // A second read is harmless: the add that follows still gets key 2, the one after the two keys
    // loaded.
    box.read(); // nothing more to read
    EXPECT_EQ(box.add(makeAccount(QStringLiteral("c"))), 2);
}

TEST_F(AccountStore, RecordsComeBackWithEveryFieldAfterARestart)
{
    // Every field gets a value of its own, including non-ASCII text and a character outside the
    // basic plane, so that a field lost or swapped by the codec shows up.
    auto record =
        OTPCollection::create({.otpType = QStringLiteral("hotp"),
                               .accountName = QStringLiteral("\u00e9l\u00e8ve \U0001F511"),
                               .otpValue = QStringLiteral("12345678"),
                               .periodSeconds = 60,
                               .currentCounter = 9007199254740992, // 2^53, the largest exact value
                               .otpLength = 8,
                               .secretKey = QStringLiteral("jbswy3dp"),
                               .algorithm = QStringLiteral("SHA512"),
                               .issuerName = QStringLiteral("manual"),
                               .isActive = false,
                               .createdAt = DateTime{1700000000123456, false}});
    auto utc = makeAccount(QStringLiteral("utc"));
    // Times are stored in whole milliseconds. -1500 microseconds comes back as -1000; rounding
    // down instead would give -2000.
    utc->createdAt = DateTime{-1500, true}; // before 1970: microseconds dropped toward zero
    openBox().addAll({record, utc});

    restart();
    const auto values = openBox().values();
    ASSERT_EQ(values.size(), 2u);
    const OTPCollection &back = *values[0];
    EXPECT_EQ(back.otpType, record->otpType);
    EXPECT_EQ(back.accountName, record->accountName);
    EXPECT_EQ(back.otpValue, record->otpValue);
    EXPECT_EQ(back.periodSeconds, 60);
    EXPECT_EQ(back.currentCounter, 9007199254740992);
    EXPECT_EQ(back.otpLength, 8);
    EXPECT_EQ(back.secretKey, QStringLiteral("jbswy3dp"));
    EXPECT_EQ(back.algorithm, QStringLiteral("SHA512"));
    EXPECT_EQ(back.issuerName, QStringLiteral("manual"));
    EXPECT_FALSE(back.isActive);
    // 12:00:00.123456 comes back as 12:00:00.123, still local time.
    EXPECT_EQ(back.createdAt, (DateTime{1700000000123000, false}));
    EXPECT_EQ(values[1]->createdAt, (DateTime{-1000, true}));
}

// The checks run before memory, file or key counter is touched. That differs from a write that
// fails later, which has already used up its key, as test_faults.cpp shows.
TEST_F(AccountStore, ValuesThatCannotBeStoredExactlyAreRefusedBeforeAnythingChanges)
{
    AccountBox &box = openBox();
    const qint64 key = box.add(makeAccount(QStringLiteral("a")));
    auto record = box.values().front();
    // Subscribed after the first add, so the log stays empty unless one of the refused calls
    // queues a notice.
    NoticeLog log(box);

    record->currentCounter = 9007199254740993; // 2^53 + 1 would be stored as 2^53
    EXPECT_THROW(record->save(), RangeError);
    auto broken = makeAccount(QString(QChar(0xD800))); // a lone surrogate
    EXPECT_THROW(box.add(broken), ArgumentError);

    EXPECT_EQ(dataSize(), readData().size());
    EXPECT_EQ(keysOf(box), std::vector<qint64>{key});
    EXPECT_FALSE(broken->isStored());
    EXPECT_TRUE(log.delivered().isEmpty());
    EXPECT_EQ(box.add(makeAccount(QStringLiteral("b"))), 1) << "a refused add takes no key";
}

// An explicit key moves the counter: after puts at 10 and then 5, add continues at 11, one above
// the highest key and not above the last one used.
TEST_F(AccountStore, ValuesComeInKeyOrderAsTheVeryObjectsStored)
{
    AccountBox &box = openBox();
    auto ten = makeAccount(QStringLiteral("ten"));
    auto five = makeAccount(QStringLiteral("five"));
    box.put(10, ten);
    box.put(5, five);
    EXPECT_EQ(box.add(makeAccount(QStringLiteral("eleven"))), 11);
    EXPECT_EQ(keysOf(box), (std::vector<qint64>{5, 10, 11}));
    // This compares pointers, so the store must hand back the object it was given and not an equal
    // copy.
    EXPECT_EQ(box.values()[0], five);
    EXPECT_THROW(box.put(-1, makeAccount(QStringLiteral("x"))), ArgumentError);
    // 2^32 is one more than an unsigned 32-bit number can hold, so integer keys above that width
    // are refused like negative ones.
    EXPECT_THROW(box.put(qint64(1) << 32, makeAccount(QStringLiteral("x"))), ArgumentError);
}

TEST_F(AccountStore, SavingAnUnchangedRecordStillAppendsAFrame)
{
    AccountBox &box = openBox();
    box.add(makeAccount(QStringLiteral("a")));
    const qint64 before = dataSize();
    box.values().front()->save();
    // The record is unchanged, so its second frame is as long as the first and the file doubles
    // exactly. On reading, the later frame replaces the earlier one and a single record remains.
    EXPECT_EQ(dataSize(), 2 * before);
    restart();
    EXPECT_EQ(openBox().size(), 1);
}

TEST_F(AccountStore, ARecordBelongsToOneStoreUnderOneKey)
{
    AccountBox &box = openBox();
    AccountBox &other = layer->open(QStringLiteral("other"));
    auto record = makeAccount(QStringLiteral("a"));
    box.add(record);
    NoticeLog log(box);
    const qint64 size = dataSize();

    EXPECT_THROW(other.put(0, record), StateError);
    EXPECT_THROW(other.add(record), StateError);
    EXPECT_THROW(box.put(1, record), StateError);
    EXPECT_THROW(box.add(record), StateError);
    auto fresh = makeAccount(QStringLiteral("b"));
    // The same object twice in one batch would need two keys. The whole batch is refused, so the
    // object stays unstored even for its first place.
    EXPECT_THROW(box.addAll({fresh, fresh}), StateError);

    EXPECT_EQ(record->store(), &box);
    EXPECT_EQ(record->key(), 0);
    EXPECT_FALSE(fresh->isStored());
    EXPECT_EQ(other.size(), 0);
    EXPECT_EQ(keysOf(box), std::vector<qint64>{0});
    EXPECT_EQ(dataSize(), size);
    EXPECT_TRUE(log.delivered().isEmpty());
}

TEST_F(AccountStore, RemovingDetachesTheRecordAndAbsentKeysWriteNothing)
{
    AccountBox &box = openBox();
    auto record = makeAccount(QStringLiteral("a"));
    box.add(record);
    auto replaced = makeAccount(QStringLiteral("old"));
    box.put(1, replaced);
    // Putting another object under a held key detaches the object that was there, so the old one
    // can no longer be saved through this store.
    box.put(1, makeAccount(QStringLiteral("new")));
    EXPECT_FALSE(replaced->isStored()) << "a replaced object leaves the store";

    NoticeLog log(box);
    record->remove();
    EXPECT_FALSE(record->isStored());
    EXPECT_THROW(record->save(), StateError);

    const qint64 size = dataSize();
    // Key 0 is already gone and 7 and 8 never existed. Such removals append no frame and queue no
    // notice, which leaves the one from the removal above.
    box.remove(0);
    box.removeAll({7, 8});
    EXPECT_EQ(dataSize(), size);
    EXPECT_EQ(log.delivered(), QStringList{QStringLiteral("0:-")});
}

TEST_F(AccountStore, NoticesArriveFromTheEventLoopInOrderOfTheChanges)
{
    AccountBox &box = openBox();
    NoticeLog log(box);
    auto a = makeAccount(QStringLiteral("a"));
    box.add(a);
    a->accountName = QStringLiteral("a2");
    a->save();
    box.addAll({makeAccount(QStringLiteral("b")), makeAccount(QStringLiteral("c"))});
    // Key 0 is listed twice but is removed, and reported, once.
    box.removeAll({0, 2, 0});
    EXPECT_TRUE(log.seen.isEmpty()) << "nothing is delivered inside an operation";
    // A change carries the record object and not a snapshot. The first notice belongs to the add
    // of "a", yet reads "a2", because the name was changed before the event loop delivered it.
    EXPECT_EQ(log.delivered(),
              (QStringList{QStringLiteral("0:a2"), QStringLiteral("0:a2"), QStringLiteral("1:b"),
                           QStringLiteral("2:c"), QStringLiteral("0:-"), QStringLiteral("2:-")}));

    log.subscription.cancel();
    box.add(makeAccount(QStringLiteral("d")));
    EXPECT_TRUE(log.delivered().isEmpty());
}

TEST_F(AccountStore, ABatchListenerHearsOneCallPerDeliveryFromItsSubscriptionOn)
{
    AccountBox &box = openBox();
    std::vector<QStringList> early;
    std::vector<QStringList> late;
    const auto collect = [](std::vector<QStringList> &calls) {
        return [&calls](std::span<const BoxChange> changes) {
            QStringList call;
            for (const BoxChange &change : changes)
                call.append(change.key.toString() + QLatin1Char(':') +
                            (change.value ? change.value->accountName : QStringLiteral("-")));
            calls.push_back(call);
        };
    };
    // Both operations happen before events are sent, so this listener gets all four changes in a
    // single call, while the one subscribed between them gets just the two removals.
    const Subscription first = box.watchBatches(collect(early));
    box.addAll({makeAccount(QStringLiteral("a")), makeAccount(QStringLiteral("b"))});
    const Subscription second = box.watchBatches(collect(late));
    box.removeAll({0, 1});
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(early, (std::vector<QStringList>{{QStringLiteral("0:a"), QStringLiteral("1:b"),
                                                QStringLiteral("0:-"), QStringLiteral("1:-")}}));
    EXPECT_EQ(late, (std::vector<QStringList>{{QStringLiteral("0:-"), QStringLiteral("1:-")}}));

    // A listener that cancels itself while it runs hears nothing after that.
    Subscription once;
    int heard = 0;
    // The handle is declared before the lambda so that the callback can reach it. Two changes are
    // queued, and cancelling during the first must suppress the second even though both belong to
    // the same delivery.
    once = box.watch([&](const BoxChange &) {
        ++heard;
        once.cancel();
    });
    box.addAll({makeAccount(QStringLiteral("c")), makeAccount(QStringLiteral("d"))});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(early.size(), 2U);
}

TEST_F(AccountStore, ABatchReplacesTheFileWithTheLiveFramesAndItsOwn)
{
    // No failure is armed here; the file layer serves only for its log of calls.
    auto files = std::make_shared<FaultyFileSystem>();
    restart(files);
    AccountBox &box = openBox();
    auto kept = makeAccount(QStringLiteral("kept"));
    box.add(kept);
    box.add(makeAccount(QStringLiteral("removed")));
    kept->save(); // a dead frame
    box.remove(1);
    const qsizetype start = files->log().size();

    std::vector<OTPCollectionPtr> records;
    for (int i = 0; i < 500; ++i)
        records.push_back(makeAccount(QStringLiteral("user%1").arg(i)));
    const auto keys = box.addAll(records);
    EXPECT_EQ(keys.front(), 2);
    EXPECT_EQ(keys.back(), 501);
    // The data file is never written in place. Live frames and new ones go to the compaction file,
    // which is synced and then renamed over the data file, so the old file stays whole until the
    // new one is complete.
    EXPECT_EQ(files->log().mid(start).filter(QStringLiteral(".store")),
              (QStringList{QStringLiteral("open otp_collection.storec"),
                           QStringLiteral("write otp_collection.storec"),
                           QStringLiteral("write otp_collection.storec"),
                           QStringLiteral("sync otp_collection.storec"),
                           QStringLiteral("rename otp_collection.storec otp_collection.store"),
                           QStringLiteral("open otp_collection.store")}));
    // The folder is synced before the data file is reopened under its own name.
    EXPECT_EQ(files->log().mid(start).filter(QStringLiteral("syncdir")),
              QStringList{QStringLiteral("syncdir database")});
    EXPECT_EQ(files->log().at(files->log().size() - 2), QStringLiteral("syncdir database"));
    // One frame for the kept record plus 500 for the batch. The superseded frame of the kept
    // record and both frames of key 1 are left behind.
    EXPECT_EQ(frameOffsets(readData()).size(), 501U) << "no dead frame is copied";

    // The file goes on from the replacement.
    box.add(makeAccount(QStringLiteral("after")));
    restart();
    EXPECT_EQ(openBox().size(), 502);
    EXPECT_EQ(openBox().values().front()->accountName, QStringLiteral("kept"));
}

// The write that takes the superseded count above 60, and above 15 % of the
// entries, compacts; the file then holds one frame per record.
TEST_F(AccountStore, CompactionStartsWhenEnoughFramesAreDead)
{
    // With 10 records 15 % is only 1.5, so the limit of 60 decides and the 61st save compacts.
    // With 1000 records 15 % is 150, so it takes the 151st.
    for (const auto &[records, triggeringSave] : {std::pair{10, 61}, {1000, 151}}) {
        restart();
        QFile::remove(dataPath());
        AccountBox &box = openBox();
        std::vector<OTPCollectionPtr> batch;
        for (int i = 0; i < records; ++i)
            batch.push_back(makeAccount(QStringLiteral("user%1").arg(i)));
        box.addAll(batch);
        // A batch leaves one frame per record, so this is the size to which a compaction must
        // return while the values stay the same.
        const qint64 compacted = dataSize();

        for (int save = 1; save <= triggeringSave; ++save) {
            batch[size_t(save % records)]->save();
            if (save < triggeringSave) {
                ASSERT_GT(dataSize(), compacted) << records << " records, save " << save;
            }
        }
        EXPECT_EQ(dataSize(), compacted) << records << " records";
        EXPECT_FALSE(QFileInfo::exists(compactionPath()));

        // The compacted file is the live store: writes go on behind it.
        box.remove(0);
        restart();
        EXPECT_EQ(openBox().size(), records - 1);
    }
}

TEST_F(AccountStore, ACompactionFileBesideTheDataFileIsDroppedAndAloneIsRestored)
{
    AccountBox &box = openBox();
    box.add(makeAccount(QStringLiteral("a")));
    box.add(makeAccount(QStringLiteral("b")));
    const QByteArray complete = readData();
    // The layer is released before the files are changed by hand, so that no open store holds them
    // meanwhile.
    layer.reset();

    // An unfinished compaction: a partial compaction file beside the data file.
    QFile partial(compactionPath());
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    // Ten bytes are less than one frame, so taking this file for the data would lose both
    // accounts.
    partial.write(complete.left(10));
    partial.close();
    restart();
    EXPECT_EQ(openBox().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(compactionPath()));
    EXPECT_TRUE(notices.isEmpty());

    // Only the compaction file: it becomes the data file.
    layer.reset();
    ASSERT_TRUE(QFile::rename(dataPath(), compactionPath()));
    restart();
    EXPECT_EQ(openBox().size(), 2);
    EXPECT_EQ(readData(), complete);
    // Restoring from the compaction file is reported to the user, while dropping a leftover one
    // above was silent.
    EXPECT_EQ(notices.size(), 1);
}

} // namespace
} // namespace pendrel::test
