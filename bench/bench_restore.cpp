// Restoring a backup of 1,000, 10,000 and 100,000 accounts through the
// restore flow while the home screen's list follows the store's notices as
// the home screen does; each run lasts until the list has taken them all.
// The backup of each size is made once; its key derivation is a fixed cost.
// The growth, 100,000 over 10,000 (10 when it is linear), comes from one
// benchmark that restores both sizes in turn within each iteration, each going
// first every other time, so that both meet the same disk and load.

#include "BenchStores.h"
#include "collections/BackupPayload.h"
#include "files/BackupFile.h"
#include "files/Restore.h"
#include "io/FileSystem.h"
#include "pages/HomeAccountList.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

using namespace pendrel;
using pendrel::bench::benchFolder;
using namespace pendrel::app;

namespace {

const QString password = QStringLiteral("bench password");
const QString base32 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");

// Restore skips secrets it has seen, so each account gets its own.
QString secretFor(int i)
{
    QString suffix;
    for (int digit = 0; digit < 8; ++digit, i /= 32)
        suffix.append(base32.at(i % 32));
    return QStringLiteral("JBSWY3DPEHPK3PXP") + suffix;
}

QString backupOf(int count)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    std::vector<OTPCollectionPtr> records;
    records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        records.push_back(
            OTPCollection::create({.accountName = QStringLiteral("user%1@example.com").arg(i),
                                   .secretKey = secretFor(i),
                                   .issuerName = QStringLiteral("Example %1").arg(i),
                                   .createdAt = DateTime{1700000000000000 + i, false}}));
    const QString path = benchFolder() + QStringLiteral("/backup-%1.txt").arg(count);
    if (const auto warning =
            BackupFile::write(*systemFileSystem(), path, password, writeBackupPayload(records)))
        std::fprintf(stderr, "%s\n", qPrintable(*warning));
    return made.emplace(count, path).first->second;
}

// Restores the backup of `count` accounts into a new store whose home list
// follows it; returns the seconds from the restore's start until the list has
// taken them all, or a negative value when the list misses any.
double timeRestore(int count)
{
    const QString backup = backupOf(count);
    const QString directory = benchFolder() + QStringLiteral("/database");
    QDir(directory).removeRecursively();
    auto layer = std::make_unique<StoreLayer>();
    layer->setDirectory(directory);
    layer->registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer->setNoticeSink([](const QString &) {});
    AccountBox &box = layer->open(QStringLiteral("otp_collection"));
    HomeAccountList list;
    list.rebuild(box.values(), QString());
    const Subscription watch =
        box.watchBatches([&list](std::span<const BoxChange> changes) { list.apply(changes); });

    const auto start = std::chrono::steady_clock::now();
    restoreAccounts(*systemFileSystem(), backup, password, box);
    QCoreApplication::processEvents();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return list.ids().size() == std::size_t(count) ? seconds : -1;
}

void BM_RestoreWithHomeList(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double seconds = timeRestore(count);
        if (seconds < 0) {
            state.SkipWithError("the list does not hold every restored account");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["accounts"] = count;
}
BENCHMARK(BM_RestoreWithHomeList)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// 10,000 and 100,000 accounts restored in turn; the reported time is that of
// 100,000, the counters give both means and their ratio.
void BM_RestoreGrowth_10kThen100k(benchmark::State &state)
{
    double medium = 0, large = 0;
    bool mediumFirst = true;
    for (auto _ : state) {
        double mediumSeconds = 0, largeSeconds = 0;
        if (mediumFirst) {
            mediumSeconds = timeRestore(10000);
            largeSeconds = timeRestore(100000);
        } else {
            largeSeconds = timeRestore(100000);
            mediumSeconds = timeRestore(10000);
        }
        mediumFirst = !mediumFirst;
        if (mediumSeconds < 0 || largeSeconds < 0) {
            state.SkipWithError("the list does not hold every restored account");
            break;
        }
        state.SetIterationTime(largeSeconds);
        medium += mediumSeconds;
        large += largeSeconds;
    }
    const double iterations = double(state.iterations());
    state.counters["ms_10k"] = medium / iterations * 1e3;
    state.counters["ms_100k"] = large / iterations * 1e3;
    state.counters["growth"] = medium > 0 ? large / medium : 0;
}
// Four iterations, so that each size goes first twice.
BENCHMARK(BM_RestoreGrowth_10kThen100k)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto growth = run.counters.find("growth");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                growth != run.counters.end())
                _growth = growth->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (_growth > 0)
            std::printf("\nrestore of 100,000 over 10,000 accounts %6.2f   (linear: 10)\n",
                        _growth);
    }

private:
    double _growth = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
