// The password container against its floor: two raw PBKDF2-HMAC-SHA1
// derivations (10,000 iterations, 32 bytes), which every encrypt and every
// successful decrypt must run. Goal: within 1.1x of the floor.
//
// Each iteration of BM_Encrypt / BM_Decrypt times the operation and then the
// two raw derivations, back to back, so slow drift in machine load falls on
// both alike; the counters x_floor_real and x_floor_cpu are the ratios of the
// sums (wall clock and thread CPU time). BM_TwoDerivations shows the floor on
// its own. A summary of the ratios is printed after the runs.

#include "container/RNCryptor.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <sys/resource.h>

using pendrel::RNCryptor;

namespace {

const QString password = QStringLiteral("correct horse battery staple");

// JSON-like text with some non-ASCII, as a backup payload looks.
QString plaintextOf(qsizetype bytes)
{
    const QString unit =
        QStringLiteral(R"({"issuerName":"Exämple","accountName":"alice@example.com"},)");
    QString text = unit.repeated(bytes / unit.toUtf8().size() + 1);
    while (text.toUtf8().size() > bytes)
        text.chop(1);
    return text;
}

bool twoDerivations()
{
    static const QByteArray passwordBytes = password.toLatin1();
    static const unsigned char salts[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}};
    unsigned char key[32];
    bool ok = true;
    for (const auto &salt : salts) {
        ok = ok && PKCS5_PBKDF2_HMAC_SHA1(passwordBytes.constData(),
                                          static_cast<int>(passwordBytes.size()), salt, 8, 10000,
                                          32, key) == 1;
        benchmark::DoNotOptimize(key);
    }
    return ok;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Clocks {
    double wall;
    double cpu;

    static Clocks now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        const auto wall = std::chrono::steady_clock::now().time_since_epoch();
        return {std::chrono::duration<double>(wall).count(),
                static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9};
    }
};

// Times `operation` (the reported time) and two raw derivations right after it.
template <typename Operation> void measureAgainstFloor(benchmark::State &state, Operation operation)
{
    double opWall = 0, opCpu = 0, floorWall = 0, floorCpu = 0;
    long faults = 0;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        const Clocks start = Clocks::now();
        if (!operation())
            state.SkipWithError("the operation failed");
        const Clocks middle = Clocks::now();
        faults += minorFaults() - faultsBefore;
        if (!twoDerivations())
            state.SkipWithError("PBKDF2 failed");
        const Clocks end = Clocks::now();
        state.SetIterationTime(middle.wall - start.wall);
        opWall += middle.wall - start.wall;
        opCpu += middle.cpu - start.cpu;
        floorWall += end.wall - middle.wall;
        floorCpu += end.cpu - middle.cpu;
    }
    // Page faults are costly on some virtual machines; large transient
    // buffers that outgrow the allocator's trim threshold cause them.
    state.counters["faults"] =
        static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorWall / static_cast<double>(state.iterations()) * 1e3;
    state.counters["x_floor_real"] = opWall / floorWall;
    state.counters["x_floor_cpu"] = opCpu / floorCpu;
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_TwoDerivations(benchmark::State &state)
{
    for (auto _ : state)
        if (!twoDerivations())
            state.SkipWithError("PBKDF2 failed");
}

void BM_Encrypt(benchmark::State &state)
{
    const QString plaintext = plaintextOf(state.range(0));
    measureAgainstFloor(state, [&] {
        QString container = RNCryptor::encrypt(password, plaintext);
        benchmark::DoNotOptimize(container);
        return !container.isEmpty();
    });
}

void BM_Decrypt(benchmark::State &state)
{
    const QString plaintext = plaintextOf(state.range(0));
    const QString container = RNCryptor::encrypt(password, plaintext);
    measureAgainstFloor(state, [&] {
        auto result = RNCryptor::decrypt(password, container);
        benchmark::DoNotOptimize(result);
        return result == plaintext;
    });
}

BENCHMARK(BM_TwoDerivations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encrypt)->Arg(1024)->Arg(100 * 1024)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt)->Arg(1024)->Arg(100 * 1024)->UseManualTime()->Unit(benchmark::kMillisecond);

// Console output as usual, plus the ratio counters of every run (iteration
// runs, or the "mean" aggregates when only aggregates are reported).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Ratios {
        double real = 0;
        double cpu = 0;
        int runs = 0;
    };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool counts = run.run_type == Run::RT_Iteration || run.aggregate_name == "mean";
            const auto real = run.counters.find("x_floor_real");
            const auto cpu = run.counters.find("x_floor_cpu");
            if (!counts || run.error_occurred || real == run.counters.end() ||
                cpu == run.counters.end())
                continue;
            Ratios &ratios =
                (run.run_type == Run::RT_Iteration ? _iterations : _means)[run.run_name.str()];
            ratios.real += real->second.value;
            ratios.cpu += cpu->second.value;
            ++ratios.runs;
        }
    }

    void printSummary() const
    {
        const auto &source = _iterations.empty() ? _means : _iterations;
        if (source.empty())
            return;
        std::printf("\nTime over two raw PBKDF2-HMAC-SHA1 derivations timed beside it"
                    " (goal <= 1.10):\n");
        for (const auto &[name, r] : source) {
            const double real = r.real / r.runs;
            const double cpu = r.cpu / r.runs;
            std::printf("  %-18s wall %.3fx  CPU %.3fx%s\n", name.c_str(), real, cpu,
                        real <= 1.10 && cpu <= 1.10 ? "" : "  ABOVE GOAL");
        }
    }

private:
    std::map<std::string, Ratios> _iterations;
    std::map<std::string, Ratios> _means;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
