// A workload of store operations, crashed at every call that changes a file:
// before the call, halfway through a write, and after the call. The store is
// then opened with the real file layer, as the next start of the program
// would, and must hold every acknowledged operation, nothing that was never
// attempted, and the operation in flight wholly or not at all.

#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "common/Errors.h"

#include <QDir>
#include <functional>
#include <map>
#include <set>

namespace pendrel::test {
namespace {

using Contents = std::map<qint64, QString>;
// One frame of an operation: a put of the name, or a deletion for "".
using Frame = std::pair<qint64, QString>;

struct Operation {
    std::function<void(AccountBox &)> run;
    std::vector<Frame> frames;
};

Contents contentsOf(const AccountBox &box)
{
    Contents contents;
    for (const auto &record : box.values())
        contents[*record->key()->integer()] = record->accountName;
    return contents;
}

void applyFrames(Contents &contents, const std::vector<Frame> &frames, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (frames[i].second.isEmpty())
            contents.erase(frames[i].first);
        else
            contents[frames[i].first] = frames[i].second;
    }
}

// Enough accounts added and removed in two batches that the removal makes
// more than 60 frames dead, so the workload compacts in its midst.
constexpr qint64 fillerCount = 61;
constexpr qint64 firstFiller = 4;

std::vector<Operation> workload()
{
    const auto add = [](const char *name, qint64 key) {
        return Operation{[name](AccountBox &box) { box.add(makeAccount(QLatin1String(name))); },
                         {{key, QLatin1String(name)}}};
    };
    const auto rename = [](qint64 key, const char *name) {
        return Operation{[key, name](AccountBox &box) {
                             for (const auto &record : box.values())
                                 if (record->key() == key) {
                                     record->accountName = QLatin1String(name);
                                     record->save();
                                 }
                         },
                         {{key, QLatin1String(name)}}};
    };
    std::vector<Frame> fillers;
    std::vector<Frame> fillersGone;
    std::vector<RecordKey> fillerKeys;
    for (qint64 key = firstFiller; key < firstFiller + fillerCount; ++key) {
        fillers.emplace_back(key, QStringLiteral("filler%1").arg(key));
        fillersGone.emplace_back(key, QString());
        fillerKeys.push_back(key);
    }

    return {
        add("alpha", 0),
        add("bravo", 1),
        rename(0, "alpha2"),
        {[](AccountBox &box) {
             box.addAll(
                 {makeAccount(QStringLiteral("charlie")), makeAccount(QStringLiteral("delta"))});
         },
         {{2, QStringLiteral("charlie")}, {3, QStringLiteral("delta")}}},
        {[](AccountBox &box) { box.remove(1); }, {{1, QString()}}},
        {[](AccountBox &box) {
             std::vector<OTPCollectionPtr> records;
             for (qint64 key = firstFiller; key < firstFiller + fillerCount; ++key)
                 records.push_back(makeAccount(QStringLiteral("filler%1").arg(key)));
             box.addAll(records);
         },
         fillers},
        {[fillerKeys](AccountBox &box) { box.removeAll(fillerKeys); }, fillersGone},
        rename(3, "delta2"),
        add("echo", firstFiller + fillerCount),
        {[](AccountBox &box) {
             box.removeAll({0, 2});
         },
         {{0, QString()}, {2, QString()}}},
    };
}

class CrashPoints : public StoreFixture {
protected:
    // Opens the store through `files` and runs the workload until an
    // operation throws, as a process dies at its crash; returns how many
    // operations returned (were acknowledged).
    size_t runWorkload(const std::shared_ptr<FaultyFileSystem> &files,
                       const std::vector<Operation> &operations)
    {
        QDir(databaseDir()).removeRecursively();
        files->skipDiskSyncs(); // what reached the file is what a killed process leaves
        restart(files);
        size_t acknowledged = 0;
        try {
            AccountBox &box = openBox();
            for (const Operation &operation : operations) {
                operation.run(box);
                ++acknowledged;
            }
        } catch (const PendrelError &) {
        }
        layer.reset(); // the dead process lets go of its lock
        return acknowledged;
    }
};

TEST_F(CrashPoints, EveryAcknowledgedOperationSurvivesACrashAtEveryFileCall)
{
    const std::vector<Operation> operations = workload();
    auto clean = std::make_shared<FaultyFileSystem>();
    ASSERT_EQ(runWorkload(clean, operations), operations.size());
    QStringList calls;
    for (const QString &call : clean->log())
        if (!call.startsWith(QStringLiteral("open ")))
            calls.append(call);
    ASSERT_TRUE(calls.contains(QStringLiteral("rename otp_collection.storec otp_collection.store")))
        << "the workload compacts";

    for (int call = 0; call < calls.size(); ++call) {
        for (const CrashPoint point :
             {CrashPoint::Before, CrashPoint::Halfway, CrashPoint::After}) {
            if (point == CrashPoint::Halfway && !calls[call].startsWith(QStringLiteral("write ")))
                continue;
            SCOPED_TRACE(QStringLiteral("%1 call %2 (%3)")
                             .arg(point == CrashPoint::Before    ? QStringLiteral("before")
                                  : point == CrashPoint::Halfway ? QStringLiteral("halfway through")
                                                                 : QStringLiteral("after"))
                             .arg(call)
                             .arg(calls[call])
                             .toStdString());
            auto crashing = std::make_shared<FaultyFileSystem>();
            crashing->crashAtCall(call, point);
            const size_t acknowledged = runWorkload(crashing, operations);
            ASSERT_TRUE(crashing->crashed() || point == CrashPoint::After);

            Contents before;
            for (size_t i = 0; i < acknowledged; ++i)
                applyFrames(before, operations[i].frames, operations[i].frames.size());
            // The operation in flight is all or nothing, a batch included.
            std::set<Contents> allowed{before};
            if (acknowledged < operations.size()) {
                const std::vector<Frame> &inFlight = operations[acknowledged].frames;
                Contents whole = before;
                applyFrames(whole, inFlight, inFlight.size());
                allowed.insert(whole);
            }

            restart();
            const Contents reopened = contentsOf(openBox());
            EXPECT_TRUE(allowed.count(reopened))
                << acknowledged << " operations acknowledged; the store holds " << reopened.size()
                << " accounts";
            layer.reset();
        }
    }
}

} // namespace
} // namespace pendrel::test
