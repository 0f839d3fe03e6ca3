// Real processes killed at random moments: this test program starts itself
// again as a writer that changes the store without pause and reports every
// write that returned; the test kills it with SIGKILL after a random delay,
// opens the store and checks that every reported write is there.
// PENDREL_STRESS_KILLS sets the number of kills (20 by default), and
// PENDREL_STRESS_SEED the seed of the delays and the writer's choices.

#include "StoreTestSupport.h"

#include "store/OTPCollectionAdapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

namespace pendrel::test {
namespace {

const char *const writerDirVariable = "PENDREL_STORE_WRITER_DIR";
const char *const writerSeedVariable = "PENDREL_STORE_WRITER_SEED";

// One line to the parent, in one write call so that a kill leaves no half line.
void report(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The writer: adds, renames and removes accounts until it is killed. Before
// each operation it reports what it is about to do ("add name", "put key
// name", "remove key"), after it returned "ok" (with the new key for an add).
[[noreturn]] void runWriter(const QString &directory, quint32 seed)
{
    StoreLayer layer;
    layer.setDirectory(directory);
    layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer.setNoticeSink([](const QString &) {});
    AccountBox &box = layer.open(QStringLiteral("otp_collection"));
    report(QStringLiteral("opened"));

    std::mt19937 random(seed);
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("s%1n%2").arg(seed).arg(n);
        const std::vector<OTPCollectionPtr> records = box.values();
        const int choice = int(random() % 10);
        if (records.size() < 3 || choice < 4) {
            report(QStringLiteral("add ") + name);
            report(QStringLiteral("ok %1").arg(box.add(makeAccount(name))));
            continue;
        }
        const OTPCollectionPtr &record = records[random() % records.size()];
        const qint64 key = *record->key()->integer();
        if (choice < 9) {
            report(QStringLiteral("put %1 %2").arg(key).arg(name));
            record->accountName = name;
            record->save();
        } else {
            report(QStringLiteral("remove %1").arg(key));
            record->remove();
        }
        report(QStringLiteral("ok"));
    }
}

// Started as the writer, the program does only that, before the test framework starts.
[[maybe_unused]] const bool writerChecked = [] {
    const QString directory = qEnvironmentVariable(writerDirVariable);
    if (!directory.isEmpty())
        runWriter(directory, quint32(qEnvironmentVariableIntValue(writerSeedVariable)));
    return true;
}();

using Contents = std::map<qint64, QString>;

// What the writer said before it was killed: the state its acknowledged
// writes leave, and the operation it had begun without an "ok".
struct WriterReport {
    Contents acknowledged;
    QStringList inFlight;
};

WriterReport readReport(const QByteArray &output, Contents state)
{
    WriterReport result;
    QStringList pending;
    for (const QByteArray &raw : output.split('\n')) {
        const QStringList words = QString::fromUtf8(raw).split(QLatin1Char(' '));
        if (words[0] == QStringLiteral("ok") && !pending.isEmpty()) {
            if (pending[0] == QStringLiteral("add"))
                state[words.value(1).toLongLong()] = pending[1];
            else if (pending[0] == QStringLiteral("put"))
                state[pending[1].toLongLong()] = pending[2];
            else
                state.erase(pending[1].toLongLong());
            pending.clear();
        } else if (words[0] == QStringLiteral("add") || words[0] == QStringLiteral("put") ||
                   words[0] == QStringLiteral("remove")) {
            pending = words;
        }
    }
    // A kill between the last "ok" and its line feed leaves a cut word; the
    // operation then counts as in flight, which only widens what is allowed.
    result.acknowledged = std::move(state);
    result.inFlight = pending;
    return result;
}

// Counts the acknowledged writes the reopened store lacks, allowing the
// operation in flight to be there or not.
int lostWrites(const WriterReport &report, const Contents &reopened)
{
    const QStringList &op = report.inFlight;
    const auto inFlightExplains = [&op](qint64 key, const Contents &before, const Contents &after) {
        if (op.isEmpty())
            return false;
        const auto now = after.find(key);
        if (op[0] == QStringLiteral("add"))
            return !before.count(key) && now != after.end() && now->second == op[1];
        if (op[1].toLongLong() != key)
            return false;
        if (op[0] == QStringLiteral("put"))
            return now != after.end() && now->second == op[2];
        return now == after.end();
    };
    int lost = 0;
    std::set<qint64> keys;
    for (const auto &[key, name] : report.acknowledged)
        keys.insert(key);
    for (const auto &[key, name] : reopened)
        keys.insert(key);
    for (const qint64 key : keys) {
        const auto want = report.acknowledged.find(key);
        const auto have = reopened.find(key);
        const bool same = (want == report.acknowledged.end()) == (have == reopened.end()) &&
                          (have == reopened.end() || want->second == have->second);
        if (!same && !inFlightExplains(key, report.acknowledged, reopened))
            ++lost;
    }
    return lost;
}

class KilledWriter : public StoreFixture {
protected:
    QByteArray runAndKill(quint32 seed, int delayMilliseconds)
    {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(writerDirVariable), databaseDir());
        environment.insert(QLatin1String(writerSeedVariable), QString::number(seed));
        writer.setProcessEnvironment(environment);
        writer.start(QCoreApplication::applicationFilePath(), {});
        // The delay counts from the open, so that the kill strikes the writes.
        while (writer.state() != QProcess::NotRunning &&
               !writer.peek(7).startsWith(QByteArrayLiteral("opened")))
            writer.waitForReadyRead(5000);
        QThread::msleep(static_cast<unsigned long>(delayMilliseconds));
        writer.kill(); // SIGKILL: no destructor, no flush, no unlock by the program
        writer.waitForFinished(5000);
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit)
            << writer.readAllStandardError().toStdString();
        return writer.readAllStandardOutput();
    }

    static Contents contentsOf(const AccountBox &box)
    {
        Contents contents;
        for (const auto &record : box.values())
            contents[*record->key()->integer()] = record->accountName;
        return contents;
    }
};

TEST_F(KilledWriter, EveryAcknowledgedWriteSurvivesASigkill)
{
    const int kills = qEnvironmentVariableIsSet("PENDREL_STRESS_KILLS")
                          ? qEnvironmentVariableIntValue("PENDREL_STRESS_KILLS")
                          : 20;
    const auto seed = quint32(qEnvironmentVariableIsSet("PENDREL_STRESS_SEED")
                                  ? qEnvironmentVariableIntValue("PENDREL_STRESS_SEED")
                                  : 20261217);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 40);

    QElapsedTimer elapsed;
    elapsed.start();
    Contents state;
    int lost = 0;
    qint64 acknowledgedWrites = 0;
    for (int kill = 0; kill < kills; ++kill) {
        layer.reset(); // the writer needs the lock
        const QByteArray output = runAndKill(quint32(random()), delay(random));
        const WriterReport report = readReport(output, state);
        acknowledgedWrites += output.count("\nok");

        restart();
        const Contents reopened = contentsOf(openBox());
        const int lostNow = lostWrites(report, reopened);
        EXPECT_EQ(lostNow, 0) << "kill " << kill;
        lost += lostNow;
        state = reopened;
    }
    // make stress prints this line.
    std::printf("kills survived: %d, acknowledged writes lost: %d (%lld writes acknowledged, "
                "%lld ms)\n",
                kills, lost, static_cast<long long>(acknowledgedWrites),
                static_cast<long long>(elapsed.elapsed()));
    EXPECT_GT(acknowledgedWrites, 0) << "the writer was killed before it wrote anything";
}

} // namespace
} // namespace pendrel::test
