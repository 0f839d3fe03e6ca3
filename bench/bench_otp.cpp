// Code generation beside liboath, with the same key, counters and digits in
// the same run. Each side runs several times, the two sides alternating (and
// taking turns at going first), so that both meet the same load on a shared
// machine; the summary gives each side's median rate and the median of the
// per-round ratios.
//
// Two pendrel paths are measured: "record", the path the home screen takes
// for each card (generateOTPBasedOnCollection), and "oneshot", the static
// OTP functions, which decode and key afresh for every code.

#include "collections/OTPCollection.h"
#include "otp/OTP.h"
#include "otp/OtpForRecord.h"
#include "time/Clock.h"

#include <benchmark/benchmark.h>
#include <liboath/oath.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pendrel;

namespace {

// RFC 4226 Appendix D: the Base32 form decodes to the 20 ASCII bytes.
const QString hotpSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
const char hotpKey[] = "12345678901234567890";
// A text secret for TOTP with SHA-256 is repeated to 32 bytes, which is the
// key liboath gets.
const QString totpTextSecret = QStringLiteral("12345678901234567890");
const char totpSha256Key[] = "12345678901234567890123456789012";

constexpr unsigned digits = 6;
constexpr unsigned step = 30;
constexpr qint64 firstSecond = 1'700'000'000;
// Rounds of alternating runs; the median over them is reported.
constexpr int rounds = 15;
constexpr double secondsPerRun = 0.1;

void setRate(benchmark::State &state)
{
    state.counters["codes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void hotpOneshot(benchmark::State &state)
{
    qint64 counter = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OTP::generateHOTPCode(hotpSecret, counter++, Algorithm::SHA1, digits));
    setRate(state);
}

void hotpRecord(benchmark::State &state)
{
    const auto record = OTPCollection::create(
        {.otpType = QStringLiteral("hotp"), .otpLength = digits, .secretKey = hotpSecret});
    for (auto _ : state) {
        benchmark::DoNotOptimize(generateOTPBasedOnCollection(*record));
        ++record->currentCounter;
    }
    setRate(state);
}

void hotpLiboath(benchmark::State &state)
{
    char code[16];
    uint64_t counter = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(oath_hotp_generate(hotpKey, sizeof hotpKey - 1, counter++, digits,
                                                    false, OATH_HOTP_DYNAMIC_TRUNCATION, code));
        benchmark::DoNotOptimize(code);
    }
    setRate(state);
}

void totpOneshot(benchmark::State &state)
{
    qint64 seconds = firstSecond;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            OTP::generateTOTPCode(totpTextSecret, seconds * 1000, Algorithm::SHA256, step, digits));
        seconds += step;
    }
    setRate(state);
}

void totpRecord(benchmark::State &state)
{
    const auto clock = std::make_shared<ManualClock>();
    setClock(clock);
    const auto record = OTPCollection::create({.otpType = QStringLiteral("totp"),
                                               .periodSeconds = step,
                                               .otpLength = digits,
                                               .secretKey = totpTextSecret,
                                               .algorithm = QStringLiteral("SHA256")});
    qint64 seconds = firstSecond;
    for (auto _ : state) {
        clock->setMillis(seconds * 1000);
        benchmark::DoNotOptimize(generateOTPBasedOnCollection(*record));
        seconds += step;
    }
    setClock(nullptr);
    setRate(state);
}

void totpLiboath(benchmark::State &state)
{
    char code[16];
    time_t seconds = firstSecond;
    for (auto _ : state) {
        benchmark::DoNotOptimize(oath_totp_generate2(totpSha256Key, sizeof totpSha256Key - 1,
                                                     seconds, step, 0, digits,
                                                     OATH_TOTP_HMAC_SHA256, code));
        benchmark::DoNotOptimize(code);
        seconds += step;
    }
    setRate(state);
}

// One measured side of a comparison.
struct Side {
    std::string kind; // "HOTP" or "TOTP"
    std::string name; // "record", "oneshot" or "liboath"
    void (*run)(benchmark::State &);
};

const Side sides[] = {
    {"HOTP", "record", hotpRecord},   {"HOTP", "oneshot", hotpOneshot},
    {"HOTP", "liboath", hotpLiboath}, {"TOTP", "record", totpRecord},
    {"TOTP", "oneshot", totpOneshot}, {"TOTP", "liboath", totpLiboath},
};

// Registers every side once per round, the sides of a kind next to each other
// and in reverse order every other round, so that neither side always runs
// first (with the cache and the frequency the other left behind).
void registerRounds()
{
    for (int round = 0; round < rounds; ++round) {
        std::vector<const Side *> order;
        for (const Side &side : sides)
            order.push_back(&side);
        if (round % 2 == 1)
            std::reverse(order.begin(), order.end());
        for (const Side *side : order) {
            const std::string name = side->kind + "_" + side->name;
            benchmark::RegisterBenchmark(name.c_str(), side->run)
                ->ArgName("round")
                ->Arg(round)
                ->MinTime(secondsPerRun);
        }
    }
}

// The measurements are only comparable if both sides make the same codes.
bool sameCodes()
{
    char code[16];
    const auto clock = std::make_shared<ManualClock>();
    setClock(clock);
    const auto hotp = OTPCollection::create(
        {.otpType = QStringLiteral("hotp"), .otpLength = digits, .secretKey = hotpSecret});
    const auto totp = OTPCollection::create({.otpType = QStringLiteral("totp"),
                                             .periodSeconds = step,
                                             .otpLength = digits,
                                             .secretKey = totpTextSecret,
                                             .algorithm = QStringLiteral("SHA256")});
    bool same = true;
    for (qint64 counter = 0; counter < 100 && same; ++counter) {
        oath_hotp_generate(hotpKey, sizeof hotpKey - 1, static_cast<uint64_t>(counter), digits,
                           false, OATH_HOTP_DYNAMIC_TRUNCATION, code);
        hotp->currentCounter = counter;
        same = OTP::generateHOTPCodeString(hotpSecret, counter, Algorithm::SHA1, digits) ==
                   QLatin1StringView(code) &&
               generateOTPBasedOnCollection(*hotp) == QLatin1StringView(code);
        const time_t seconds = firstSecond + counter * step;
        oath_totp_generate2(totpSha256Key, sizeof totpSha256Key - 1, seconds, step, 0, digits,
                            OATH_TOTP_HMAC_SHA256, code);
        clock->setMillis(seconds * 1000);
        same = same &&
               OTP::generateTOTPCodeString(totpTextSecret, seconds * 1000, Algorithm::SHA256, step,
                                           digits) == QLatin1StringView(code) &&
               generateOTPBasedOnCollection(*totp) == QLatin1StringView(code);
    }
    setClock(nullptr);
    return same;
}

// The console output plus every run's rate, by kind and side in round order.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto rate = run.counters.find("codes/s");
            if (rate == run.counters.end() || run.run_type != Run::RT_Iteration)
                continue;
            rates[run.run_name.function_name].push_back(rate->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The function name, e.g. "HOTP_record", to its rates in round order.
    std::map<std::string, std::vector<double>> rates;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One line per pendrel path of a kind: the medians of both sides and the
// median of the ratios of runs in the same round.
void printRatios(const RateReporter &reporter, const std::string &kind)
{
    const auto peer = reporter.rates.find(kind + "_liboath");
    if (peer == reporter.rates.end())
        return;
    for (const char *path : {"record", "oneshot"}) {
        const auto ours = reporter.rates.find(kind + "_" + path);
        if (ours == reporter.rates.end() || ours->second.size() != peer->second.size())
            continue;
        std::vector<double> ratios;
        for (size_t i = 0; i < ours->second.size(); ++i)
            ratios.push_back(ours->second[i] / peer->second[i]);
        std::printf("%s %s: pendrel %.0f codes/s, liboath %.0f codes/s, ratio %.2f "
                    "(median of %zu interleaved rounds, range %.2f-%.2f)\n",
                    kind.c_str(), path, median(ours->second), median(peer->second), median(ratios),
                    ratios.size(), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (oath_init() != OATH_OK) {
        std::fprintf(stderr, "liboath failed to initialise\n");
        return 1;
    }
    if (!sameCodes()) {
        std::fprintf(stderr, "pendrel and liboath disagree on a code\n");
        return 1;
    }
    registerRounds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter, "HOTP");
    printRatios(reporter, "TOTP");
    oath_done();
    return 0;
}
