// The password container against its floor: two raw PBKDF2-HMAC-SHA1
// derivations (10,000 iterations, 32 bytes), which every encrypt and every
// successful decrypt must run, plus the raw per-byte work of the payload's
// size (AES-256-CBC, HMAC-SHA256 and Base64 over the same number of bytes,
// straight OpenSSL calls into buffers made once). Goal: within 1.1x of it.
//
// The derivations alone are no floor for large payloads: an earlier version
// of this benchmark compared 100 KiB encryption with them only and read the
// per-byte work (about 2% of the derivations' time here) and the page faults
// below as overhead of the container (1.13 to 1.16x). The x_kdf_* counters
// keep that ratio for comparison.
//
// The faults of a 100 KiB encrypt (the "faults" counter, some 85 a run) are,
// about two thirds of them, first touches of the returned Base64 text (about
// 270 KiB of UTF-16) as it is written, and most of the rest those of the
// container bytes: the benchmark frees each result, the allocator gives the
// pages back to the system, and the next run faults them in again.
// An app that writes one backup pays this once, well under a millisecond, so
// the code keeps it; with glibc told to keep its pages
// (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=67108864)
// the counter drops to 0 and the ratio to the floor to about 1.01.
//
// Each iteration of BM_Encrypt / BM_Decrypt times the operation and then the
// floor, back to back, so slow drift in machine load falls on both alike; the
// counters x_floor_real and x_floor_cpu are the ratios of the sums (wall
// clock and thread CPU time). BM_TwoDerivations shows the derivations on
// their own. A summary of the ratios is printed after the runs.

#include "container/RNCryptor.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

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

// The per-byte work of a container with `size` plaintext bytes, done with
// the calls the container makes, into buffers allocated once: encrypting
// runs AES-256-CBC, HMAC-SHA256 over header and ciphertext, and Base64
// encoding; decrypting runs Base64 decoding, the HMAC and AES-256-CBC
// decryption.
class PayloadWork {
public:
    static constexpr qsizetype headerLength = 34; // version, options, two salts, IV
    static constexpr qsizetype macLength = 32;

    explicit PayloadWork(qsizetype size)
        : _size((size / 16 + 1) * 16), _plain(_size, 'p'),
          _cipher(headerLength + _size + macLength, 'c'),
          _text(4 * ((_cipher.size() + 2) / 3) + 1, Qt::Uninitialized)
    {
        _textLength =
            EVP_EncodeBlock(bytes(_text), bytes(_cipher), static_cast<int>(_cipher.size()));
        // EVP_DecodeBlock writes 3 bytes for every 4 characters, padding included.
        _decoded.resize(_textLength / 4 * 3);
    }

    bool run(bool encrypting)
    {
        static const unsigned char key[32] = {1};
        static const unsigned char iv[16] = {2};
        bool ok = true;
        if (!encrypting)
            ok = EVP_DecodeBlock(bytes(_decoded), bytes(_text), _textLength) > 0;
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int macSize = 0;
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        int written = 0;
        ok = ok && context &&
             EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv, encrypting) == 1 &&
             EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
             EVP_CipherUpdate(context, encrypting ? bytes(_cipher) + headerLength : bytes(_plain),
                              &written, encrypting ? bytes(_plain) : bytes(_decoded) + headerLength,
                              static_cast<int>(_size)) == 1;
        EVP_CIPHER_CTX_free(context);
        ok = ok && HMAC(EVP_sha256(), key, sizeof key, bytes(_cipher),
                        static_cast<size_t>(headerLength + _size), mac, &macSize) != nullptr;
        if (encrypting)
            ok = ok && EVP_EncodeBlock(bytes(_text), bytes(_cipher),
                                       static_cast<int>(_cipher.size())) > 0;
        benchmark::DoNotOptimize(_cipher.data());
        benchmark::DoNotOptimize(_plain.data());
        return ok;
    }

private:
    static unsigned char *bytes(QByteArray &array)
    {
        return reinterpret_cast<unsigned char *>(array.data());
    }

    qsizetype _size;
    QByteArray _plain, _cipher, _text, _decoded;
    int _textLength = 0;
};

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

// Times `operation` (the reported time) and its floor right after it: two
// raw derivations and the payload's per-byte work, each also timed apart.
template <typename Operation>
void measureAgainstFloor(benchmark::State &state, bool encrypting, Operation operation)
{
    PayloadWork payload(state.range(0));
    double opWall = 0, opCpu = 0, kdfWall = 0, kdfCpu = 0, payloadWall = 0, payloadCpu = 0;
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
        const Clocks derived = Clocks::now();
        if (!payload.run(encrypting))
            state.SkipWithError("the payload work failed");
        const Clocks end = Clocks::now();
        state.SetIterationTime(middle.wall - start.wall);
        opWall += middle.wall - start.wall;
        opCpu += middle.cpu - start.cpu;
        kdfWall += derived.wall - middle.wall;
        kdfCpu += derived.cpu - middle.cpu;
        payloadWall += end.wall - derived.wall;
        payloadCpu += end.cpu - derived.cpu;
    }
    // Page faults are costly on some virtual machines; large transient
    // buffers that outgrow the allocator's trim threshold cause them.
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["faults"] = static_cast<double>(faults) / iterations;
    state.counters["floor_ms"] = (kdfWall + payloadWall) / iterations * 1e3;
    state.counters["payload_ms"] = payloadWall / iterations * 1e3;
    state.counters["x_floor_real"] = opWall / (kdfWall + payloadWall);
    state.counters["x_floor_cpu"] = opCpu / (kdfCpu + payloadCpu);
    state.counters["x_kdf_real"] = opWall / kdfWall;
    state.counters["x_kdf_cpu"] = opCpu / kdfCpu;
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
    measureAgainstFloor(state, true, [&] {
        QString container = RNCryptor::encrypt(password, plaintext);
        benchmark::DoNotOptimize(container);
        return !container.isEmpty();
    });
}

void BM_Decrypt(benchmark::State &state)
{
    const QString plaintext = plaintextOf(state.range(0));
    const QString container = RNCryptor::encrypt(password, plaintext);
    measureAgainstFloor(state, false, [&] {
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
        double kdfReal = 0;
        double kdfCpu = 0;
        int runs = 0;
    };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool counts = run.run_type == Run::RT_Iteration || run.aggregate_name == "mean";
            const auto real = run.counters.find("x_floor_real");
            const auto cpu = run.counters.find("x_floor_cpu");
            const auto kdfReal = run.counters.find("x_kdf_real");
            const auto kdfCpu = run.counters.find("x_kdf_cpu");
            if (!counts || run.error_occurred || real == run.counters.end() ||
                cpu == run.counters.end() || kdfReal == run.counters.end() ||
                kdfCpu == run.counters.end())
                continue;
            Ratios &ratios =
                (run.run_type == Run::RT_Iteration ? _iterations : _means)[run.run_name.str()];
            ratios.real += real->second.value;
            ratios.cpu += cpu->second.value;
            ratios.kdfReal += kdfReal->second.value;
            ratios.kdfCpu += kdfCpu->second.value;
            ++ratios.runs;
        }
    }

    void printSummary() const
    {
        const auto &source = _iterations.empty() ? _means : _iterations;
        if (source.empty())
            return;
        std::printf("\nTime over two raw PBKDF2-HMAC-SHA1 derivations plus the payload's raw"
                    " per-byte work, timed beside it (goal <= 1.10), and over the derivations"
                    " alone:\n");
        for (const auto &[name, r] : source) {
            const double real = r.real / r.runs;
            const double cpu = r.cpu / r.runs;
            std::printf("  %-30s wall %.3fx  CPU %.3fx%s   (derivations alone: wall %.3fx  CPU "
                        "%.3fx)\n",
                        name.c_str(), real, cpu, real <= 1.10 && cpu <= 1.10 ? "" : "  ABOVE GOAL",
                        r.kdfReal / r.runs, r.kdfCpu / r.runs);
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
