// What failed writes, failed compactions and crashes leave behind, driven
// through the fault-injecting file layer.

#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <set>

namespace pendrel::test {
namespace {

// Runs store operations through a file layer that fails or crashes at a chosen call or byte, then
// checks what is left in memory, in the file and in the notices, and what the next open finds. A
// test opens the store through that layer, arms the failure just before the operation it is meant
// for, and afterwards usually restarts to see which changes survived. Single changes append to the
// data file, while batches and compactions write a separate file that is renamed over it. The
// suffix given with a failure therefore decides which of the two paths it hits.
const QString dataSuffix = QStringLiteral(".store");
const QString compactionSuffix = QStringLiteral(".storec");

// Searches all values and returns null when the key is absent. The rename steps further down use
// the result unchecked, so they may only name keys that are held at that point.
OTPCollectionPtr recordAt(const AccountBox &box, qint64 key)
{
    for (const auto &record : box.values())
        if (record->key() == key)
            return record;
    return nullptr;
}

// Takes the integer out of each key without a check, so it suits only stores without text keys.
// The test that mixes both kinds builds its own list instead.
std::map<qint64, QString> contentsOf(const AccountBox &box)
{
    std::map<qint64, QString> contents;
    for (const auto &record : box.values())
        contents[*record->key()->integer()] = record->accountName;
    return contents;
}

class StoreFaults : public StoreFixture {
protected:
    // Shared with the layer, so a test can arm failures and read the log while the store is using
    // it. Tests that loop over several failures replace it with a new one before each opening, so
    // nothing armed or counted carries over.
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();

    AccountBox &openFaulty()
    {
        restart(files);
        return openBox();
    }

    // Subscribes just for this operation, so earlier changes are not in the result. Events are
    // sent after the operation has returned, which means the operation must catch its own
    // exceptions; the callers wrap the throwing call in EXPECT_THROW inside the lambda.
    QStringList deliveredNotices(const std::function<void()> &operation, AccountBox &box)
    {
        QStringList seen;
        Subscription subscription = box.watch([&seen](const BoxChange &change) {
            seen.append(change.key.toString() + QLatin1Char(':') +
                        (change.value ? change.value->accountName : QStringLiteral("-")));
        });
        operation();
        QCoreApplication::sendPostedEvents();
        return seen;
    }
};

// A change is applied to memory and its notice queued before the write. When the write or its sync
// fails, the store undoes the change, queues a second notice for the undo, and cuts the file back
// to its last complete end.
TEST_F(StoreFaults, AFailedWriteIsUndoneWithNoticesAndCutBackFromTheFile)
{
    struct Fault {
        const char *name;
        FileOp op;
        // How many bytes still reach the file before the write fails; 0 leaves nothing behind to
        // cut off.
        qsizetype tornBytes;
    };
    for (const Fault &fault : {Fault{"write fails", FileOp::Write, 0},
                               Fault{"write tears after 20 bytes", FileOp::Write, 20},
                               Fault{"sync fails", FileOp::Sync, 0}}) {
        SCOPED_TRACE(fault.name);
        // Every kind of failure starts from an empty folder, so a and b have keys 0 and 1 each
        // time and the expected notices can be the same.
        QDir(databaseDir()).removeRecursively();
        files = std::make_shared<FaultyFileSystem>();
        AccountBox &box = openFaulty();
        auto a = makeAccount(QStringLiteral("a"));
        auto b = makeAccount(QStringLiteral("b"));
        box.addAll({a, b});
        const QByteArray before = readData();
        const auto failNext = [&] { files->failNext(fault.op, dataSuffix, 0, fault.tornBytes); };

        // A record saved in place gets its stored values back.
        failNext();
        a->accountName = QStringLiteral("changed");
        // One notice is for the save and one for the undo. Both read "a" because they are
        // delivered after the old values were put back into the same object.
        EXPECT_EQ(deliveredNotices([&] { EXPECT_THROW(a->save(), IoError); }, box),
                  (QStringList{QStringLiteral("0:a"), QStringLiteral("0:a")}));
        EXPECT_EQ(a->accountName, QStringLiteral("a"));
        EXPECT_EQ(a->key(), 0);

        // A replaced record comes back; the newcomer leaves.
        failNext();
        auto newcomer = makeAccount(QStringLiteral("new"));
        EXPECT_EQ(deliveredNotices([&] { EXPECT_THROW(box.put(1, newcomer), IoError); }, box),
                  (QStringList{QStringLiteral("1:new"), QStringLiteral("1:b")}));
        EXPECT_FALSE(newcomer->isStored());
        // The replaced object itself must return, not a copy read from the file, so that code
        // still holding it can go on saving it.
        EXPECT_EQ(recordAt(box, 1), b);

        // A removed key comes back.
        failNext();
        // The removal had detached the record, so the undo has to attach it to the store again as
        // well as restore the key.
        EXPECT_EQ(deliveredNotices([&] { EXPECT_THROW(box.remove(0), IoError); }, box),
                  (QStringList{QStringLiteral("0:-"), QStringLiteral("0:a")}));
        EXPECT_EQ(a->store(), &box);

        // An added record leaves again, and its key stays used.
        failNext();
        auto c = makeAccount(QStringLiteral("c"));
        EXPECT_EQ(deliveredNotices([&] { EXPECT_THROW(box.add(c), IoError); }, box),
                  (QStringList{QStringLiteral("2:c"), QStringLiteral("2:-")}));
        EXPECT_FALSE(c->isStored());

        EXPECT_EQ(readData(), before) << "the file is back at the end of the last complete write";
        // The failed add had already taken key 2, and its notices named that key, so the retry
        // gets 3.
        EXPECT_EQ(box.add(c), 3);
        restart();
        EXPECT_EQ(contentsOf(openBox()), (std::map<qint64, QString>{{0, QStringLiteral("a")},
                                                                    {1, QStringLiteral("b")},
                                                                    {3, QStringLiteral("c")}}));
        // The torn bytes were cut off while the store was still running, so the next open finds a
        // whole file and has nothing to report.
        EXPECT_TRUE(notices.isEmpty());
    }
}

TEST_F(StoreFaults, AFailedBatchIsUndoneWithNoticesAndLeavesTheDataFileAlone)
{
    struct Fault {
        const char *name;
        FileOp op;
        qsizetype tornBytes;
    };
    // These are the steps of a file replacement up to and including the rename. Until the rename
    // succeeds the data file is untouched, so each of them must leave the batch undone.
    for (const Fault &fault :
         {Fault{"open fails", FileOp::Open, 0},
          Fault{"write tears after 20 bytes", FileOp::Write, 20},
          Fault{"sync fails", FileOp::Sync, 0}, Fault{"rename fails", FileOp::Rename, 0}}) {
        SCOPED_TRACE(fault.name);
        QDir(databaseDir()).removeRecursively();
        files = std::make_shared<FaultyFileSystem>();
        AccountBox &box = openFaulty();
        auto a = makeAccount(QStringLiteral("a"));
        auto b = makeAccount(QStringLiteral("b"));
        box.add(a);
        box.add(b);
        box.add(makeAccount(QStringLiteral("c")));
        const QByteArray before = readData();
        const auto failNext = [&] {
            files->failNext(fault.op, compactionSuffix, 0, fault.tornBytes);
        };

        failNext();
        // The undo runs backwards: 0 and 1 are removed in that order, then 1 returns before 0.
        EXPECT_EQ(deliveredNotices(
                      [&] {
                          EXPECT_THROW(box.removeAll({0, 1}), IoError);
                      },
                      box),
                  (QStringList{QStringLiteral("0:-"), QStringLiteral("1:-"), QStringLiteral("1:b"),
                               QStringLiteral("0:a")}));
        EXPECT_EQ(a->key(), 0);
        EXPECT_EQ(b->key(), 1);

        failNext();
        auto d = makeAccount(QStringLiteral("d"));
        auto e = makeAccount(QStringLiteral("e"));
        // The new records leave in reverse order too. They had taken keys 3 and 4, which stay
        // used, so the retry below gets 5 and 6.
        EXPECT_EQ(deliveredNotices(
                      [&] {
                          EXPECT_THROW(box.addAll({d, e}), IoError);
                      },
                      box),
                  (QStringList{QStringLiteral("3:d"), QStringLiteral("4:e"), QStringLiteral("4:-"),
                               QStringLiteral("3:-")}));
        EXPECT_FALSE(d->isStored());
        EXPECT_FALSE(e->isStored());

        // Nothing had to be cut back here: the batch wrote only to the compaction file, which is
        // deleted after the failure.
        EXPECT_EQ(readData(), before);
        EXPECT_FALSE(QFileInfo::exists(compactionPath())) << "the partial file is removed";
        EXPECT_EQ(box.addAll({d, e}), (std::vector<qint64>{5, 6}));
        restart();
        EXPECT_EQ(contentsOf(openBox()), (std::map<qint64, QString>{{0, QStringLiteral("a")},
                                                                    {1, QStringLiteral("b")},
                                                                    {2, QStringLiteral("c")},
                                                                    {5, QStringLiteral("d")},
                                                                    {6, QStringLiteral("e")}}));
        EXPECT_TRUE(notices.isEmpty());
    }
}

// Batches whose keys lie between the keys held, integer keys before text
// keys: what a failed one takes out or puts in comes back to its place.
TEST_F(StoreFaults, AFailedBatchBetweenOtherKeysLeavesEveryKeyInItsPlace)
{
    AccountBox &box = openFaulty();
    for (const char *name : {"a", "b", "c", "d", "e"})
        box.add(makeAccount(QString::fromLatin1(name)));
    // Text keys sort after all integer keys, so integers added later belong in the middle of the
    // table and not at its end.
    box.put(RecordKey::text(QStringLiteral("x")), makeAccount(QStringLiteral("x")));
    box.put(RecordKey::text(QStringLiteral("y")), makeAccount(QStringLiteral("y")));
    const auto keysAndNames = [](const AccountBox &store) {
        QStringList seen;
        for (const auto &record : store.values())
            seen.append(record->key()->toString() + QLatin1Char('=') + record->accountName);
        return seen;
    };
    const QStringList before = keysAndNames(box);
    const auto records = box.values();

    // The rename is the last step that can still undo a batch, so memory has been changed
    // completely by the time it fails.
    files->failNext(FileOp::Rename, compactionSuffix);
    // The keys are unsorted, mix both kinds and include 9, which is absent. The undo must put back
    // 1, 3 and "x" between their neighbours and must not create a 9.
    EXPECT_THROW(box.removeAll({3, RecordKey::text(QStringLiteral("x")), 1, 9}), IoError);
    EXPECT_EQ(keysAndNames(box), before);
    EXPECT_EQ(box.values(), records) << "the very records come back";

    files->failNext(FileOp::Rename, compactionSuffix);
    EXPECT_THROW(box.addAll({makeAccount(QStringLiteral("f")), makeAccount(QStringLiteral("g"))}),
                 IoError);
    EXPECT_EQ(keysAndNames(box), before);

    // Then such batches succeed: the new integer keys go before the texts.
    box.removeAll({3, RecordKey::text(QStringLiteral("x")), 1, 9});
    // The failed batch used up 5 and 6, so these two get 7 and 8. They still come before "y" in
    // the list.
    EXPECT_EQ(box.addAll({makeAccount(QStringLiteral("h")), makeAccount(QStringLiteral("i"))}),
              (std::vector<qint64>{7, 8}));
    const QStringList after{QStringLiteral("0=a"), QStringLiteral("2=c"),
                            QStringLiteral("4=e"), QStringLiteral("7=h"),
                            QStringLiteral("8=i"), QStringLiteral("\"y\"=y")};
    EXPECT_EQ(keysAndNames(box), after);
    restart();
    EXPECT_EQ(keysAndNames(openBox()), after);
}

// The folder is synced after the rename, when the new file is already in place. The batch can no
// longer be undone, so the call succeeds and one notice is given. Whether the rename would outlast
// a power loss is unknown, so the store refuses further changes until it is opened again.
TEST_F(StoreFaults, AFolderSyncFailureAfterABatchKeepsItAndStopsFurtherWrites)
{
    AccountBox &box = openFaulty();
    box.add(makeAccount(QStringLiteral("a")));
    files->failNext(FileOp::SyncDirectory, QStringLiteral("database"));
    EXPECT_NO_THROW(
        box.addAll({makeAccount(QStringLiteral("b")), makeAccount(QStringLiteral("c"))}));
    EXPECT_EQ(box.size(), 3);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_THROW(box.add(makeAccount(QStringLiteral("d"))), StateError);

    restart();
    EXPECT_EQ(contentsOf(openBox()),
              (std::map<qint64, QString>{
                  {0, QStringLiteral("a")}, {1, QStringLiteral("b")}, {2, QStringLiteral("c")}}));
}

// A crash at any call of a batch's file replacement, or at any byte of the
// replacement file, leaves every earlier account and either all of the batch
// or none of it.
TEST_F(StoreFaults, ACrashAnywhereInABatchLeavesAllOfItOrNone)
{
    // Each case gives the operation and the contents expected when it took effect. The contents
    // without it are the same for both cases and follow below.
    const struct {
        const char *name;
        std::function<void(AccountBox &)> run;
        std::map<qint64, QString> after;
    } batches[] = {
        {"addAll",
         [](AccountBox &box) {
             box.addAll({makeAccount(QStringLiteral("d")), makeAccount(QStringLiteral("e")),
                         makeAccount(QStringLiteral("f"))});
         },
         {{0, QStringLiteral("a2")},
          {1, QStringLiteral("b")},
          {2, QStringLiteral("c")},
          {3, QStringLiteral("d")},
          {4, QStringLiteral("e")},
          {5, QStringLiteral("f")}}},
        {"removeAll",
         [](AccountBox &box) {
             box.removeAll({0, 2});
         },
         {{1, QStringLiteral("b")}}},
    };
    const std::map<qint64, QString> before = {
        {0, QStringLiteral("a2")}, {1, QStringLiteral("b")}, {2, QStringLiteral("c")}};

    for (const auto &batch : batches) {
        SCOPED_TRACE(batch.name);
        // Earlier accounts, one of them saved again so that the file holds a dead frame.
        const auto openWithEarlierAccounts = [&](const std::shared_ptr<FaultyFileSystem> &with) {
            layer.reset();
            QDir(databaseDir()).removeRecursively();
            // Set before the store is opened, so the setup, repeated for every crash point and
            // every byte, does not wait for the disk either.
            with->skipDiskSyncs();
            restart(with);
            AccountBox &box = openBox();
            for (const char *name : {"a", "b", "c"})
                box.add(makeAccount(QString::fromLatin1(name)));
            const OTPCollectionPtr a = box.values().front();
            a->accountName = QStringLiteral("a2");
            a->save();
            return &box;
        };
        // Restarts through a file layer with no failure armed, as the next start of the program
        // would, and returns what that start can read.
        const auto reopened = [&] {
            auto clean = std::make_shared<FaultyFileSystem>();
            clean->skipDiskSyncs();
            restart(clean);
            return contentsOf(openBox());
        };

        auto dryRun = std::make_shared<FaultyFileSystem>();
        AccountBox *box = openWithEarlierAccounts(dryRun);
        // Opening the store and adding the earlier accounts also change files. Their calls are
        // counted first and subtracted, so that the loop covers only the calls of the batch.
        const int start = dryRun->changingCalls();
        batch.run(*box);
        const int calls = dryRun->changingCalls() - start;
        // The batch has just replaced the data file, so its size is also the number of bytes
        // written to the replacement file.
        const qint64 replacementSize = dataSize();
        ASSERT_EQ(reopened(), batch.after);

        // Collects whether each crash left the batch in place. Both answers must occur, otherwise
        // the crash points would all lie on one side of the rename and the test would prove
        // little.
        std::set<bool> outcomes;
        for (int call = 0; call < calls; ++call) {
            for (const CrashPoint point :
                 {CrashPoint::Before, CrashPoint::Halfway, CrashPoint::After}) {
                SCOPED_TRACE(testing::Message() << "call " << call << ", point " << int(point));
                auto crashing = std::make_shared<FaultyFileSystem>();
                box = openWithEarlierAccounts(crashing);
                // The crash position counts from the creation of the file layer, so the calls
                // already made by the setup are added to the index within the batch.
                crashing->crashAtCall(crashing->changingCalls() + call, point);
                // Whether the batch throws depends on the crash point, so both endings are
                // accepted here and only the reopened contents are judged.
                try {
                    batch.run(*box);
                } catch (const PendrelError &) {
                }
                const auto contents = reopened();
                ASSERT_TRUE(contents == before || contents == batch.after);
                outcomes.insert(contents == batch.after);
            }
        }
        EXPECT_EQ(outcomes, (std::set<bool>{false, true}));

        // Stops short of the full size, because with all bytes written the batch would go on to
        // the rename. For every smaller number the data file has not been replaced, so the batch
        // must throw and leave nothing of itself.
        for (qint64 byte = 0; byte < replacementSize; ++byte) {
            SCOPED_TRACE(byte);
            auto crashing = std::make_shared<FaultyFileSystem>();
            box = openWithEarlierAccounts(crashing);
            crashing->crashAt(compactionSuffix, quint64(byte));
            EXPECT_THROW(batch.run(*box), IoError);
            ASSERT_EQ(reopened(), before);
        }
    }
}

TEST_F(StoreFaults, WhenTheFileCannotBeCutBackTheStoreRefusesFurtherWrites)
{
    AccountBox &box = openFaulty();
    box.add(makeAccount(QStringLiteral("a")));
    // The write leaves 30 bytes of a frame behind and the cut that should remove them fails too.
    // Appending after such a remnant would put good frames behind a broken one, so the store stops
    // taking changes.
    files->failNext(FileOp::Write, dataSuffix, 0, 30);
    files->failNext(FileOp::Truncate, dataSuffix);

    EXPECT_THROW(box.add(makeAccount(QStringLiteral("b"))), IoError);
    // The first error is the failed write itself. From then on every change, including a save or a
    // direct compaction, is refused with StateError before it starts.
    EXPECT_THROW(box.add(makeAccount(QStringLiteral("c"))), StateError);
    EXPECT_THROW(box.values().front()->save(), StateError);
    EXPECT_THROW(box.compact(), StateError);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(box.size(), 1) << "reads go on";

    // The torn bytes are still in the file; the next open cuts them.
    restart();
    EXPECT_EQ(contentsOf(openBox()), (std::map<qint64, QString>{{0, QStringLiteral("a")}}));
    // The notices of the first run are kept across the restart; the second one comes from the open
    // that cut the torn bytes.
    EXPECT_EQ(notices.size(), 2);
    // Key 1 was taken by the failed add in that run only; no frame of it survived.
    EXPECT_EQ(openBox().add(makeAccount(QStringLiteral("d"))), 1);
}

// A failed save gives the record back the values of its frame, read from
// the file; when that read fails too, the record keeps its unsaved values and
// the store takes no further change, so that memory and file stay apart only
// until a restart.
TEST_F(StoreFaults, AFailedSaveWhoseStoredValuesCannotBeReadBackStopsFurtherWrites)
{
    AccountBox &box = openFaulty();
    auto record = makeAccount(QStringLiteral("a"));
    box.add(record);
    files->failNext(FileOp::Write, dataSuffix);
    // The saved object already holds the new name, so the old one exists only in the file. With
    // this read failing as well, the undo has nothing to restore from.
    files->failNext(FileOp::Read, dataSuffix);

    record->accountName = QStringLiteral("renamed");
    EXPECT_THROW(record->save(), IoError);
    EXPECT_EQ(record->accountName, QStringLiteral("renamed"));
    // Only the values are out of step; the record still belongs to the store under its key.
    EXPECT_EQ(record->key(), 0);
    EXPECT_THROW(box.add(makeAccount(QStringLiteral("b"))), StateError);
    EXPECT_THROW(record->save(), StateError);
    // Stops the test if the count is wrong, since the next lines read the first notice.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front().contains(QStringLiteral("could not be read back")));
    EXPECT_FALSE(notices.front().contains(QStringLiteral("renamed"))) << "no field is logged";

    restart();
    EXPECT_EQ(contentsOf(openBox()), (std::map<qint64, QString>{{0, QStringLiteral("a")}}));
}

// The frame read back must still be the one written: bytes changed in the
// file meanwhile never become the record's values.
TEST_F(StoreFaults, AFailedSaveWhoseFrameChangedInTheFileStopsFurtherWrites)
{
    AccountBox &box = openFaulty();
    auto record = makeAccount(QStringLiteral("a"));
    box.add(record);
    QFile data(dataPath());
    ASSERT_TRUE(data.open(QIODevice::ReadWrite));
    // The file holds a single frame and this position lies inside it, so the changed byte damages
    // the very frame that the undo will read.
    ASSERT_TRUE(data.seek(10));
    data.write("\xff");
    data.close();
    files->failNext(FileOp::Write, dataSuffix);

    record->accountName = QStringLiteral("renamed");
    EXPECT_THROW(record->save(), IoError);
    // The record keeps its unsaved name, because the bytes in the file no longer match the frame
    // that was written and are not taken over.
    EXPECT_EQ(record->accountName, QStringLiteral("renamed"));
    EXPECT_THROW(box.add(makeAccount(QStringLiteral("b"))), StateError);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front().contains(QStringLiteral("has changed since it was written")))
        << notices.front().toStdString();
}

// A sync that fails after a whole frame was written, with a cut that fails
// too: the frame is in the file and loads at the next open. The user, told
// the save failed, must hear that it may come back.
TEST_F(StoreFaults, AChangeThatCannotBeCutBackIsReportedAsPossiblyBackAfterARestart)
{
    AccountBox &box = openFaulty();
    auto record = makeAccount(QStringLiteral("a"));
    box.add(record);
    // Unlike a torn write, a failed sync comes after the whole frame was written. The cut fails
    // too, so the frame is valid and the next open will load it, although memory goes back to "a".
    files->failNext(FileOp::Sync, dataSuffix);
    files->failNext(FileOp::Truncate, dataSuffix);

    record->accountName = QStringLiteral("renamed");
    QString message;
    // The exception is caught by hand because its text is needed twice: for the checks that follow
    // and for comparison with the later refusal.
    try {
        record->save();
        ADD_FAILURE() << "the save did not throw";
    } catch (const IoError &error) {
        message = error.message();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("the change may still appear after a restart")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(dataPath())) << message.toStdString();
    EXPECT_EQ(record->accountName, QStringLiteral("a"));
    try {
        record->save();
        ADD_FAILURE() << "the store took a change after the failed cut";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), message) << "a later refusal says the same";
    }

    restart();
    // The name that was reported as not saved is the one loaded, which is what the message warned
    // about.
    EXPECT_EQ(contentsOf(openBox()), (std::map<qint64, QString>{{0, QStringLiteral("renamed")}}));
}

TEST_F(StoreFaults, CompactionSyncsTheNewFileBeforeTheRenameAndTheFolderAfterIt)
{
    AccountBox &box = openFaulty();
    box.addAll({makeAccount(QStringLiteral("a")), makeAccount(QStringLiteral("b"))});
    box.values().front()->save();
    // Marks the end of the log so far, so that only the calls made by the compaction are compared.
    const qsizetype start = files->log().size();
    box.compact();

    const QStringList log = files->log().mid(start);
    // Syncing the file before the rename keeps the data name from ever pointing at contents that
    // may not be on disk. Syncing the folder afterwards makes the rename itself lasting.
    EXPECT_EQ(log, (QStringList{QStringLiteral("open otp_collection.storec"),
                                QStringLiteral("write otp_collection.storec"),
                                QStringLiteral("sync otp_collection.storec"),
                                QStringLiteral("rename otp_collection.storec otp_collection.store"),
                                QStringLiteral("syncdir database"),
                                QStringLiteral("open otp_collection.store")}));

    // Failures after the compaction name the data file, not the compaction file.
    files->failNext(FileOp::Write, dataSuffix);
    try {
        box.add(makeAccount(QStringLiteral("c")));
        ADD_FAILURE() << "the write did not fail";
    } catch (const IoError &error) {
        // The colon matters: without it the text would also match the name of the compaction file,
        // which only adds a letter.
        EXPECT_TRUE(error.message().contains(QStringLiteral("otp_collection.store:")))
            << error.message().toStdString();
    }
}

class FailedCompaction : public StoreFaults {
protected:
    // The tests save through these pointers, which belong to the box opened last; the list is
    // cleared and refilled whenever a new store is prepared.
    std::vector<OTPCollectionPtr> records;

    // Ten accounts saved until the next save is due to compact.
    AccountBox &storeDueForCompaction()
    {
        QDir(databaseDir()).removeRecursively();
        files = std::make_shared<FaultyFileSystem>();
        files->skipDiskSyncs(); // hundreds of writes; durability is not what is checked here
        AccountBox &box = openFaulty();
        records.clear();
        // One add at a time: a batch would rewrite the file and compact it.
        for (int i = 0; i < 10; ++i) {
            records.push_back(makeAccount(QStringLiteral("user%1").arg(i)));
            box.add(records.back());
        }
        // Each save leaves one dead frame. Compaction needs more than 60, so after exactly 60 the
        // store has not compacted yet and the next save, the 61st, will try.
        saveTimes(60);
        notices.clear();
        return box;
    }

    // Saves the records in turn, ten to a round. Their values need not change, since saving an
    // unchanged record also appends a frame and makes the previous one dead.
    void saveTimes(int count)
    {
        for (int save = 0; save < count; ++save)
            records[size_t(save % 10)]->save();
    }

    // Each attempt begins by opening the compaction file. Opens that fail are counted as well,
    // which the case with a failing open relies on.
    int compactionAttempts() const { return files->count(FileOp::Open, compactionSuffix); }
};

TEST_F(FailedCompaction, LeavesTheDataFileAndTheWriteAndGivesItsSpaceBackAtOnce)
{
    for (const FileOp op : {FileOp::Open, FileOp::Write, FileOp::Sync, FileOp::Rename}) {
        SCOPED_TRACE(int(op));
        AccountBox &box = storeDueForCompaction();
        files->failNext(op, compactionSuffix);
        records[0]->accountName = QStringLiteral("kept");
        const qint64 before = dataSize();
        // The frame is appended and complete before the compaction starts, so a failing compaction
        // must not make the save look failed. It is reported as a notice instead.
        EXPECT_NO_THROW(records[0]->save()) << "the write itself is complete";
        EXPECT_GT(dataSize(), before);
        EXPECT_FALSE(QFileInfo::exists(compactionPath()));
        EXPECT_EQ(box.size(), 10);
        ASSERT_EQ(notices.size(), 1);
        // The user is told about the file that holds the accounts, not about a temporary one that
        // has already been removed.
        EXPECT_TRUE(notices[0].contains(dataPath())) << notices[0].toStdString();
        EXPECT_FALSE(notices[0].contains(compactionSuffix)) << notices[0].toStdString();

        // A few dozen writes later the store compacts after all.
        saveTimes(30);
        // The first attempt failed with the save above. Exactly one more follows within these 30
        // saves, and it succeeds.
        EXPECT_EQ(compactionAttempts(), 2);
        // Before the failure the file held 70 frames, 10 from adds and 60 from saves. After the
        // second attempt it holds 10 plus at most the 29 saves that can follow it.
        EXPECT_LT(dataSize(), before);

        restart();
        AccountBox &reopened = openBox();
        EXPECT_EQ(reopened.size(), 10);
        EXPECT_EQ(reopened.values().front()->accountName, QStringLiteral("kept"));
    }
}

TEST_F(FailedCompaction, OnADiskThatStaysFullIsTriedLessAndLessOften)
{
    AccountBox &box = storeDueForCompaction();
    // Each call arms one failure. A hundred are far more than the attempts expected, so the disk
    // stays full for the whole test.
    for (int i = 0; i < 100; ++i)
        files->failNext(FileOp::Write, compactionSuffix);
    // The first of these saves already triggers an attempt. Retrying on each of the rest would
    // make about 300, so the upper limit of 10 shows that the wait between attempts grows.
    saveTimes(300);
    EXPECT_GE(compactionAttempts(), 3) << "each failure is followed by a retry";
    EXPECT_LE(compactionAttempts(), 10) << "not one copy of the live frames per write";
    EXPECT_FALSE(QFileInfo::exists(compactionPath()));

    // A direct request does not wait.
    const int attempts = compactionAttempts();
    // An explicit compaction is tried at once, whatever wait the earlier failures have built up,
    // and its failure is thrown to the caller instead of being reported as a notice.
    EXPECT_THROW(box.compact(), IoError);
    EXPECT_EQ(compactionAttempts(), attempts + 1);
}

TEST_F(StoreFaults, AFolderSyncFailureAfterTheRenameStopsFurtherWrites)
{
    AccountBox &box = openFaulty();
    box.addAll({makeAccount(QStringLiteral("a")), makeAccount(QStringLiteral("b"))});
    box.values().front()->save();
    files->failNext(FileOp::SyncDirectory, QStringLiteral("database"));
    // The caller asked for the compaction itself, so here the failed folder sync is thrown,
    // whereas a batch that meets it returns normally. The rename has happened, so no account is
    // lost.
    EXPECT_THROW(box.compact(), StateError);
    EXPECT_THROW(box.add(makeAccount(QStringLiteral("c"))), StateError);

    restart();
    EXPECT_EQ(contentsOf(openBox()),
              (std::map<qint64, QString>{{0, QStringLiteral("a")}, {1, QStringLiteral("b")}}));
}

// A crash may stop an append at any byte. Whatever the byte, the next open
// keeps exactly the frames that were complete before it and cuts the rest.
TEST_F(StoreFaults, ACrashAtEveryByteKeepsTheFramesCompletedBeforeIt)
{
    using Frame = std::pair<qint64, QString>; // a put of the name, or a deletion for ""
    struct Step {
        std::function<void(AccountBox &)> run;
        std::vector<Frame> frames;
    };
    const auto rename = [](qint64 key, const char *name) {
        return [key, name](AccountBox &box) {
            auto record = recordAt(box, key);
            record->accountName = QString::fromLatin1(name);
            record->save();
        };
    };
    const auto add = [](const char *name) {
        return [name](AccountBox &box) { box.add(makeAccount(QString::fromLatin1(name))); };
    };
    // Every step is a single change that appends one frame. Batches are left out because they
    // replace the file, and the few dead frames stay well below the limit for a compaction.
    const std::vector<Step> script = {
        {add("alpha"), {{0, QStringLiteral("alpha")}}},
        {add("bravo"), {{1, QStringLiteral("bravo")}}},
        {add("charlie"), {{2, QStringLiteral("charlie")}}},
        {rename(1, "bravo2"), {{1, QStringLiteral("bravo2")}}},
        {[](AccountBox &box) { box.remove(0); }, {{0, QString()}}},
        {add("delta"), {{3, QStringLiteral("delta")}}},
        {add("echo"), {{4, QStringLiteral("echo")}}},
        {[](AccountBox &box) { box.remove(3); }, {{3, QString()}}},
        {rename(2, "charlie2"), {{2, QStringLiteral("charlie2")}}},
    };

    for (const Step &step : script)
        step.run(openBox());
    const QByteArray complete = readData();
    // The offsets mark where frames begin. Dropping the first and adding the file size turns them
    // into the ends, so ends[i] is the number of bytes at which frame i is complete.
    std::vector<qsizetype> ends = frameOffsets(complete);
    ends.erase(ends.begin());
    ends.push_back(complete.size());
    std::vector<Frame> frames;
    for (const Step &step : script)
        frames.insert(frames.end(), step.frames.begin(), step.frames.end());
    ASSERT_EQ(ends.size(), frames.size());

    // The last round uses the full size, at which every frame fits and no crash happens; the check
    // after the script expects exactly that.
    for (qsizetype crashAt = 0; crashAt <= complete.size(); ++crashAt) {
        SCOPED_TRACE(crashAt);
        layer.reset();
        QDir(databaseDir()).removeRecursively();
        auto crashing = std::make_shared<FaultyFileSystem>();
        crashing->crashAt(dataSuffix, quint64(crashAt));
        crashing->skipDiskSyncs();
        restart(crashing);
        for (const Step &step : script) {
            try {
                step.run(openBox());
            } catch (const IoError &) {
                // A dead process runs no further steps, so the script stops at the first failure.
                break;
            }
        }
        EXPECT_EQ(crashing->crashed(), crashAt < complete.size());

        std::map<qint64, QString> expected;
        qsizetype kept = 0;
        // Replays only frames that end at or before the crash. If the crash comes one byte before
        // the end of the second frame, alpha is expected and bravo is not, and the file must be
        // cut back to the end of alpha.
        for (size_t i = 0; i < frames.size() && ends[i] <= crashAt; ++i) {
            if (frames[i].second.isEmpty())
                expected.erase(frames[i].first);
            else
                expected[frames[i].first] = frames[i].second;
            kept = ends[i];
        }
        auto reopening = std::make_shared<FaultyFileSystem>();
        reopening->skipDiskSyncs();
        restart(reopening);
        ASSERT_EQ(contentsOf(openBox()), expected);
        // Compares bytes written in two different runs, so makeAccount has to produce the same
        // record for the same name each time. When not even the first frame was completed, the
        // file must be empty.
        ASSERT_EQ(readData(), complete.left(kept));
    }
}

} // namespace
} // namespace pendrel::test
