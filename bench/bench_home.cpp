// The home screen over stores of 100 to 100,000 accounts, offscreen: building
// the screen, handling one store notice (a card's save, an added account), the
// number of live card widgets, and the resident memory with and without the
// accounts (each measured in a fresh copy of this program); and a card whose
// account name is 5,000,000 characters long beside one of 20. Printed at the
// end: each figure per account at every store size, and its growth from one
// size to the next (1.0 when it is linear in the accounts, 0.1 when flat).

#include "BenchApp.h"
#include "components/OTPCollectionComponent.h"
#include "pages/HomePage.h"
#include "store/StoreLayer.h"
#include "themes/AppTheme.h"
#include "widgets/VirtualCardGrid.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::bench;

namespace {

// Store sizes, each ten times the one before.
constexpr std::array<int, 4> accountCounts{100, 1000, 10000, 100000};

std::unique_ptr<HomePage> showHome()
{
    auto page = std::make_unique<HomePage>(StoreLayer::instance().store(storeName));
    page->resize(1300, 900);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

void BM_BuildHomeScreen(benchmark::State &state)
{
    StoreWithAccounts store(static_cast<int>(state.range(0)));
    int liveCards = 0;
    for (auto _ : state) {
        auto page = showHome();
        liveCards = page->grid()->liveCardCount();
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["liveCards"] = liveCards;
}

// Delivers the store's queued notices to the home screen and times that alone.
double timeNoticeDelivery()
{
    const auto start = std::chrono::steady_clock::now();
    QCoreApplication::sendPostedEvents();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_NoticeOfACardsSave(benchmark::State &state)
{
    StoreWithAccounts store(static_cast<int>(state.range(0)));
    auto page = showHome();
    auto *card = static_cast<OTPCollectionComponent *>(page->grid()->liveCards().front());
    for (auto _ : state) {
        // The save itself (a file write) is the store's figure, not this one.
        const OTPCollectionPtr &record = card->state().record();
        record->isActive = !record->isActive;
        record->save();
        state.SetIterationTime(timeNoticeDelivery());
    }
    state.counters["liveCards"] = page->grid()->liveCardCount();
}

void BM_NoticeOfAnAddedAccount(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    StoreWithAccounts store(count);
    auto page = showHome();
    int i = 0;
    for (auto _ : state) {
        store.box().add(account(count + i++));
        state.SetIterationTime(timeNoticeDelivery());
    }
}

// A card for an account stored with a name of millions of characters, made
// and painted: the label only ever lays out a bounded prefix of the name.
void BM_CardWithALongName(benchmark::State &state)
{
    StoreWithAccounts store(0);
    const OTPCollectionPtr record = account(0);
    record->accountName = QString(qsizetype(state.range(0)), QLatin1Char('x'));
    record->issuerName.clear();
    store.box().add(record);
    for (auto _ : state) {
        OTPCollectionComponent card(record);
        card.resize(320, 185);
        benchmark::DoNotOptimize(card.grab());
    }
}
BENCHMARK(BM_CardWithALongName)->Arg(20)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// Run in a fresh copy of the program: the resident memory once the home
// screen of `count` accounts is shown.
int probeResidentMemory(int count)
{
    StoreWithAccounts store(count);
    auto page = showHome();
    std::printf("%ld\n", residentKilobytes());
    return 0;
}

void BM_ResidentMemoryAtHome(benchmark::State &state)
{
    long kilobytes = -1;
    for (auto _ : state) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--rss-probe"), QString::number(state.range(0))});
        probe.waitForFinished(120000);
        kilobytes = probe.readAllStandardOutput().trimmed().toLong();
    }
    if (kilobytes <= 0)
        state.SkipWithError("the memory probe failed");
    state.counters["residentMiB"] = double(kilobytes) / 1024.0;
}
// Every benchmark over the store sizes, with a fixed number of iterations:
// otherwise the library calls each several times to size its run, setting up
// the store anew each time, and 100,000 accounts alone would take minutes.
void registerOverStoreSizes()
{
    benchmark::RegisterBenchmark("BM_BuildHomeScreen", BM_BuildHomeScreen)
        ->Arg(0)
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    for (const int count : accountCounts)
        benchmark::RegisterBenchmark("BM_BuildHomeScreen", BM_BuildHomeScreen)
            ->Arg(count)
            ->Iterations(count >= 100000 ? 3 : 10)
            ->Unit(benchmark::kMillisecond);
    for (const int count : accountCounts)
        benchmark::RegisterBenchmark("BM_NoticeOfACardsSave", BM_NoticeOfACardsSave)
            ->Arg(count)
            ->Iterations(count >= 100000 ? 20 : 100)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    for (const int count : accountCounts)
        benchmark::RegisterBenchmark("BM_NoticeOfAnAddedAccount", BM_NoticeOfAnAddedAccount)
            ->Arg(count)
            ->Iterations(count >= 100000 ? 20 : 100)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ResidentMemoryAtHome", BM_ResidentMemoryAtHome)
        ->Arg(0)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (const int count : accountCounts)
        benchmark::RegisterBenchmark("BM_ResidentMemoryAtHome", BM_ResidentMemoryAtHome)
            ->Arg(count)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}

// The console output, then each figure per account at every store size and
// its growth from the size before: (figure at 10n / figure at n) / 10.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            if (name != "BM_BuildHomeScreen" && name != "BM_NoticeOfACardsSave" &&
                name != "BM_NoticeOfAnAddedAccount" && name != "BM_ResidentMemoryAtHome")
                continue; // not over the store sizes
            const int accounts = std::atoi(run.run_name.args.c_str());
            const auto memory = run.counters.find("residentMiB");
            if (memory != run.counters.end())
                _figures["resident memory (KiB)"][accounts] = memory->second.value * 1024;
            else
                _figures[name + " (us)"][accounts] =
                    run.GetAdjustedRealTime() * unitMicros(run.time_unit);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nPer account (beyond the empty store where it was measured), and growth"
                    " from the size before (1.0: linear in the accounts, 0.1: flat):\n");
        for (const auto &[name, byCount] : _figures) {
            std::printf("  %s\n", name.c_str());
            const auto empty = byCount.find(0);
            const double base = empty != byCount.end() ? empty->second : 0;
            double previous = 0;
            for (const auto &[accounts, value] : byCount) {
                if (accounts == 0)
                    continue;
                std::printf("    %7d accounts: %12.3f total, %10.4f per account", accounts, value,
                            (value - base) / accounts);
                if (previous > 0)
                    std::printf(", growth %.2f", value / previous / 10);
                std::printf("\n");
                previous = value;
            }
        }
    }

private:
    static double unitMicros(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-3;
        case benchmark::kMicrosecond:
            return 1;
        case benchmark::kMillisecond:
            return 1e3;
        case benchmark::kSecond:
            return 1e6;
        }
        return 1;
    }

    std::map<std::string, std::map<int, double>> _figures;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    AppTheme::apply(application, ThemeKind::Light);
    registerQuietServices();
    if (argc == 3 && QByteArray(argv[1]) == "--rss-probe")
        return probeResidentMemory(QByteArray(argv[2]).toInt());

    registerOverStoreSizes();
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
