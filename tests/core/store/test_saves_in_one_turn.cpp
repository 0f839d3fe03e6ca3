// Saves that are not awaited: those begun in one event-loop turn reach the
// data file as one append with one sync, and each caller hears its own
// outcome from the event loop afterwards.

#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <optional>

namespace pendrel::test {
namespace {

const QString dataSuffix = QStringLiteral(".store");

// What one caller was told: "saved", the failure's message, or nothing yet.
struct Outcome {
    // Stays empty until the callback runs, so "not told yet" and "told of a failure" can be
    // checked apart.
    std::optional<QString> told;
    // The lambda holds this, so an Outcome must stay at its address until its notice has come or
    // can no longer come. The tests therefore give their vectors the final size before asking for
    // callbacks.
    SaveDone callback()
    {
        return [this](const PendrelError *failure) {
            told = failure ? failure->message() : QStringLiteral("saved");
        };
    }
};

class SavesInOneTurn : public StoreFixture {
protected:
    // A test may replace this with a new instance to start again with no rules, no log and no
    // calls counted.
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();

    AccountBox &openFaulty()
    {
        restart(files);
        return openBox();
    }

    // Adds user0, user1 and so on in one addAll. In an empty store they get the integer keys 0, 1,
    // ..., which the notice texts below rely on.
    std::vector<OTPCollectionPtr> storedAccounts(AccountBox &box, int count)
    {
        std::vector<OTPCollectionPtr> records;
        for (int i = 0; i < count; ++i)
            records.push_back(makeAccount(QStringLiteral("user%1").arg(i)));
        box.addAll(records);
        return records;
    }

    // Drops the current layer and reads the accounts back without the faulty one, so the answer
    // comes from the file and not from records in memory. Boxes opened earlier must not be used
    // after this call. Records sharing a name would fall together in the map, which is why a
    // caller compares sizes.
    std::map<QString, bool> activeByNameAfterRestart()
    {
        restart();
        std::map<QString, bool> active;
        for (const auto &record : openBox().values())
            active[record->accountName] = record->isActive;
        return active;
    }
};

TEST_F(SavesInOneTurn, AreWrittenAsOneAppendWithOneSyncAndEachCallerIsTold)
{
    AccountBox &box = openFaulty();
    const auto records = storedAccounts(box, 20);
    // Both counts are taken after the accounts were added, so only the saves below show up in the
    // differences.
    const int writesBefore = files->count(FileOp::Write, dataSuffix);
    const int syncsBefore = files->count(FileOp::Sync, dataSuffix);

    // One slot more than there are records, for the second save of records[0]: 20 records, 21
    // outcomes.
    std::vector<Outcome> outcomes(records.size() + 1);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i]->isActive = false;
        records[i]->saveSoon(outcomes[i].callback());
    }
    // A second save of the same record in the turn writes it once more only.
    records[0]->accountName = QStringLiteral("renamed");
    records[0]->saveSoon(outcomes.back().callback());
    EXPECT_EQ(files->count(FileOp::Write, dataSuffix), writesBefore) << "nothing within the turn";
    for (const Outcome &outcome : outcomes)
        EXPECT_FALSE(outcome.told.has_value()) << "nobody is told within the turn";

    // Delivers what is already posted without running an event loop, which ends the turn at a
    // point the test chooses.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(files->count(FileOp::Write, dataSuffix), writesBefore + 1);
    EXPECT_EQ(files->count(FileOp::Sync, dataSuffix), syncsBefore + 1);
    for (const Outcome &outcome : outcomes)
        EXPECT_EQ(outcome.told, QStringLiteral("saved"));

    // The count stays at 20 only if "renamed" took the place of user0 rather than joining it.
    const auto active = activeByNameAfterRestart();
    ASSERT_EQ(active.size(), records.size());
    EXPECT_TRUE(active.count(QStringLiteral("renamed")));
    for (const auto &[name, isActive] : active)
        EXPECT_FALSE(isActive) << name.toStdString();
}

TEST_F(SavesInOneTurn, AFailedWriteUndoesEverySaveWithNoticesAndTellsEachCaller)
{
    // The two failures leave the file in different states: the failed write lets no byte through,
    // while the failed sync comes after the whole append has landed and has to be cut off again.
    for (const FileOp op : {FileOp::Write, FileOp::Sync}) {
        SCOPED_TRACE(op == FileOp::Write ? "write fails" : "sync fails");
        // An empty folder for each pass makes the keys start at 0 again, so the same expected
        // notices hold for both.
        QDir(databaseDir()).removeRecursively();
        files = std::make_shared<FaultyFileSystem>();
        AccountBox &box = openFaulty();
        const auto records = storedAccounts(box, 3);
        const QByteArray before = readData();
        QStringList heard;
        const Subscription subscription = box.watch([&heard](const BoxChange &change) {
            heard.append(change.key.toString() + QLatin1Char(':') + change.value->accountName);
        });

        // Armed only now, because a rule set earlier would be used up by the write or sync that
        // stores the accounts.
        files->failNext(op, dataSuffix);
        std::vector<Outcome> outcomes(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            records[i]->accountName += QStringLiteral("-changed");
            records[i]->saveSoon(outcomes[i].callback());
        }
        QCoreApplication::sendPostedEvents();

        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_TRUE(outcomes[i].told.has_value());
            EXPECT_NE(outcomes[i].told, QStringLiteral("saved"));
            // The "-changed" ending is gone from memory too, so record and file agree again after
            // the failure.
            EXPECT_EQ(records[i]->accountName, QStringLiteral("user%1").arg(i));
            EXPECT_TRUE(records[i]->isStored());
        }
        // Each save is heard, then its undoing, newest first; a notice hands
        // over the record itself, which holds its stored values again.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(heard, (QStringList{QStringLiteral("0:user0"), QStringLiteral("1:user1"),
                                      QStringLiteral("2:user2"), QStringLiteral("2:user2"),
                                      QStringLiteral("1:user1"), QStringLiteral("0:user0")}));
        EXPECT_EQ(readData(), before) << "the file is cut back to the last complete write";
    }
}

// Three saves in one turn end differently: user0 cannot be encoded, user1 is written, and user2 is
// gone before its turn comes. The failure of the first must not take the second down with it.
TEST_F(SavesInOneTurn, AValueThatCannotBeStoredFailsAloneAndGoneRecordsCountAsSaved)
{
    AccountBox &box = openFaulty();
    const auto records = storedAccounts(box, 3);
    std::vector<Outcome> outcomes(records.size());

    // 2^53 + 1 is past what the file holds exactly.
    records[0]->currentCounter = (qint64(1) << 53) + 1;
    records[1]->isActive = false;
    records[0]->saveSoon(outcomes[0].callback());
    records[1]->saveSoon(outcomes[1].callback());
    records[2]->saveSoon(outcomes[2].callback());
    // Removed after its save was asked for but before the turn ends, so the pending save finds no
    // stored record.
    records[2]->remove();
    QCoreApplication::sendPostedEvents();

    ASSERT_TRUE(outcomes[0].told.has_value());
    EXPECT_NE(outcomes[0].told, QStringLiteral("saved"));
    EXPECT_EQ(outcomes[1].told, QStringLiteral("saved"));
    EXPECT_EQ(outcomes[2].told, QStringLiteral("saved")) << "a removed record has nothing to save";
    const auto active = activeByNameAfterRestart();
    // user0 is still there with its stored values, since only its new counter was refused, and
    // user2 is missing because it was removed.
    EXPECT_EQ(active, (std::map<QString, bool>{{QStringLiteral("user0"), true},
                                               {QStringLiteral("user1"), false}}));
}

TEST_F(SavesInOneTurn, AStoreClosedBeforeTheTurnStillWritesThemAndTellsNobody)
{
    AccountBox &box = openFaulty();
    const auto records = storedAccounts(box, 2);
    Outcome outcome;
    records[1]->isActive = false;
    records[1]->saveSoon(outcome.callback());
    // The restart inside this call destroys the layer while the save is still pending, so finding
    // user1 inactive shows that closing wrote it.
    EXPECT_EQ(activeByNameAfterRestart(),
              (std::map<QString, bool>{{QStringLiteral("user0"), true},
                                       {QStringLiteral("user1"), false}}));
    // Gives a leftover notice the chance to arrive; outcome is still alive here, so a late call
    // would be seen.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(outcome.told.has_value());
}

} // namespace
} // namespace pendrel::test
