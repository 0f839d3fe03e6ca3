// Restoring a backup of 1,000, 10,000 and 100,000 accounts through the
// restore flow while the home screen's list follows the store's notices as
// the home screen does; each run lasts until the list has taken them all.
// The backup of each size is made once; its key derivation is a fixed cost.
// Printed at the end: the time of 100,000 over the time of 10,000 (10 when
// the growth is linear).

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

void BM_RestoreWithHomeList(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const QString backup = backupOf(count);
    const QString directory = benchFolder() + QStringLiteral("/database");
    std::size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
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
        state.ResumeTiming();

        restoreAccounts(*systemFileSystem(), backup, password, box);
        QCoreApplication::processEvents();

        state.PauseTiming();
        listed = list.ids().size();
        state.ResumeTiming();
    }
    if (listed != std::size_t(count))
        state.SkipWithError("the list does not hold every restored account");
    state.counters["accounts"] = count;
}
BENCHMARK(BM_RestoreWithHomeList)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                _seconds[run.run_name.args] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto large = _seconds.find("100000");
        const auto medium = _seconds.find("10000");
        if (large != _seconds.end() && medium != _seconds.end() && medium->second > 0)
            std::printf("\nrestore of 100,000 over 10,000 accounts %6.2f   (linear: 10)\n",
                        large->second / medium->second);
    }

private:
    std::map<std::string, double> _seconds;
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
