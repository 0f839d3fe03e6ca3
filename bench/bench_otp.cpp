// Code generation beside liboath, with the same key, counters and digits in
// the same run. Prints codes per second for both and their ratio.

#include "otp/OTP.h"

#include <benchmark/benchmark.h>
#include <liboath/oath.h>

#include <QString>

#include <cstdio>
#include <map>
#include <string>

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

void setRate(benchmark::State &state)
{
    state.counters["codes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void HOTP_pendrel(benchmark::State &state)
{
    qint64 counter = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OTP::generateHOTPCode(hotpSecret, counter++, Algorithm::SHA1, digits));
    setRate(state);
}

void HOTP_liboath(benchmark::State &state)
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

void TOTP_text_SHA256_pendrel(benchmark::State &state)
{
    qint64 seconds = 1'700'000'000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            OTP::generateTOTPCode(totpTextSecret, seconds * 1000, Algorithm::SHA256, step, digits));
        seconds += step;
    }
    setRate(state);
}

void TOTP_text_SHA256_liboath(benchmark::State &state)
{
    char code[16];
    time_t seconds = 1'700'000'000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(oath_totp_generate2(totpSha256Key, sizeof totpSha256Key - 1,
                                                     seconds, step, 0, digits,
                                                     OATH_TOTP_HMAC_SHA256, code));
        benchmark::DoNotOptimize(code);
        seconds += step;
    }
    setRate(state);
}

BENCHMARK(HOTP_pendrel);
BENCHMARK(HOTP_liboath);
BENCHMARK(TOTP_text_SHA256_pendrel);
BENCHMARK(TOTP_text_SHA256_liboath);

// The measurements are only comparable if both sides make the same codes.
bool sameCodes()
{
    char code[16];
    for (qint64 counter = 0; counter < 100; ++counter) {
        oath_hotp_generate(hotpKey, sizeof hotpKey - 1, static_cast<uint64_t>(counter), digits,
                           false, OATH_HOTP_DYNAMIC_TRUNCATION, code);
        if (OTP::generateHOTPCodeString(hotpSecret, counter, Algorithm::SHA1, digits) !=
            QLatin1StringView(code))
            return false;
        const time_t seconds = 1'700'000'000 + counter * step;
        oath_totp_generate2(totpSha256Key, sizeof totpSha256Key - 1, seconds, step, 0, digits,
                            OATH_TOTP_HMAC_SHA256, code);
        if (OTP::generateTOTPCodeString(totpTextSecret, seconds * 1000, Algorithm::SHA256, step,
                                        digits) != QLatin1StringView(code))
            return false;
    }
    return true;
}

// The console output plus each benchmark's rate for the ratio lines: the
// median when the run has repetitions, else the single measurement.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto rate = run.counters.find("codes/s");
            if (rate == run.counters.end())
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                rates[run.run_name.function_name] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> rates;
};

void printRatio(const RateReporter &reporter, const std::string &kind)
{
    const auto ours = reporter.rates.find(kind + "_pendrel");
    const auto peer = reporter.rates.find(kind + "_liboath");
    if (ours == reporter.rates.end() || peer == reporter.rates.end())
        return;
    std::printf("%s: pendrel %.0f codes/s, liboath %.0f codes/s, ratio %.2f\n", kind.c_str(),
                ours->second, peer->second, ours->second / peer->second);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatio(reporter, "HOTP");
    printRatio(reporter, "TOTP_text_SHA256");
    oath_done();
    return 0;
}
