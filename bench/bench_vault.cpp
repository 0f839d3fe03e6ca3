// The account store in vault mode beside the same store in plain mode, in the
// same process and on the same disk: unlocking (Argon2id at the standard
// cost, then reading and opening every sealed frame) against a plain open,
// opening with the data key already in memory against a plain open, and one
// durable save of a record. Ratios are printed at the end.

#include "BenchStores.h"
#include "store/AccountBox.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "vault/AccountVault.h"
#include "vault/RecordSealer.h"
#include "vault/VaultKeyFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

using namespace pendrel;
using pendrel::bench::benchFolder;
using pendrel::bench::freshLayer;

namespace {

constexpr int savedRecords = 1000;
const QString storeName = QStringLiteral("otp_collection");
const QString password = QStringLiteral("bench password, not a secret");

using Clock = std::chrono::steady_clock;

// A record with every field set, as the setup form makes them.
OTPCollectionPtr account(int i)
{
    return OTPCollection::create(
        {.accountName = QStringLiteral("user%1@example.com").arg(i),
         .otpValue = QStringLiteral("123456"),
         .secretKey = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"),
         .issuerName = QStringLiteral("Example %1").arg(i),
         .createdAt = DateTime{1700000000000000 + qint64(i) * 1000, false}});
}

std::vector<OTPCollectionPtr> accounts(int count)
{
    std::vector<OTPCollectionPtr> records;
    for (int i = 0; i < count; ++i)
        records.push_back(account(i));
    return records;
}

double millis(Clock::duration total, benchmark::IterationCount iterations)
{
    return std::chrono::duration<double, std::milli>(total).count() / double(iterations);
}

// The same `count` records as a plain store and as a vault (moved there from
// plain mode, as the app does), each written in one batch: one frame per
// record in both files. Made once per count.
struct StorePair {
    QString plainFolder;
    QString vaultFolder;
    QByteArray keyFile;
};

const StorePair &storesOf(int count)
{
    static std::map<int, StorePair> made;
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    StorePair pair{benchFolder() + QStringLiteral("/plain-%1").arg(count),
                   benchFolder() + QStringLiteral("/vault-%1").arg(count),
                   {}};
    {
        auto layer = freshLayer(pair.plainFolder);
        layer->open(storeName).addAll(accounts(count));
    }
    {
        auto layer = freshLayer(pair.vaultFolder);
        AccountVault vault(*layer, storeName);
        vault.open().addAll(accounts(count));
        vault.turnOn(password, [] {});
        QFile file(vault.keyFilePath());
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        pair.keyFile = file.readAll();
    }
    return made.emplace(count, pair).first->second;
}

// Argon2id alone, at the cost new key files use: the floor of every unlock.
void BM_UnwrapKey_Argon2idStandard(benchmark::State &state)
{
    const QByteArray keyFile =
        VaultKeyFile::wrap(SecretKey::random(), password, KdfCost::standard());
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultKeyFile::unwrap(keyFile, password)->data());
}

// Per iteration, in turn on the same disk: a plain open of the records; an
// open of the vault with its data key already in memory (reading and
// opening every sealed frame, no key derivation); and the unlock a user
// waits for (open locked, derive the key from the password, unwrap it, then
// read and open every frame). Alternating keeps the disk's and the machine's
// swings out of the ratios.
void BM_Unlock_VaultVsPlain(benchmark::State &state)
{
    const StorePair &stores = storesOf(int(state.range(0)));
    const SecretKey dataKey = *VaultKeyFile::unwrap(stores.keyFile, password);
    const QString vaultExtension = QStringLiteral("vault");

    Clock::duration plain{}, sealed{}, unlock{};
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            auto layer = freshLayer(stores.plainFolder);
            benchmark::DoNotOptimize(layer->open(storeName).size());
            plain += Clock::now() - start;
        }
        {
            auto sealer = std::make_shared<RecordSealer>();
            sealer->setKey(SecretKey::copyOf(
                QByteArrayView(reinterpret_cast<const char *>(dataKey.data()), SecretKey::size)));
            const auto start = Clock::now();
            auto layer = freshLayer(stores.vaultFolder);
            AccountBox &box = layer->open(storeName, [&] {
                return StoreFormat{vaultExtension, sealer};
            });
            if (box.isSealed() || box.size() != state.range(0))
                std::abort();
            sealed += Clock::now() - start;
        }
        {
            const auto start = Clock::now();
            auto layer = freshLayer(stores.vaultFolder);
            AccountVault vault(*layer, storeName);
            AccountBox &box = vault.open();
            if (!vault.unlock(password) || box.size() != state.range(0))
                std::abort();
            unlock += Clock::now() - start;
        }
    }
    state.counters["plain_ms"] = millis(plain, state.iterations());
    state.counters["sealed_ms"] = millis(sealed, state.iterations());
    state.counters["unlock_ms"] = millis(unlock, state.iterations());
    state.counters["sealed_ratio"] = millis(sealed, 1) / millis(plain, 1);
    state.counters["ratio"] = millis(unlock, 1) / millis(plain, 1);
}

// One durable save of an existing record in a vault (sealed, appended,
// synced) against the same save in a plain store, alternating within each
// iteration so that both meet the same disk, and taking turns at going first.
void BM_SaveExisting_VaultVsPlain(benchmark::State &state)
{
    const QString plainFolder = benchFolder() + QStringLiteral("/save-plain");
    const QString vaultFolder = benchFolder() + QStringLiteral("/save-vault");
    QDir(plainFolder).removeRecursively();
    QDir(vaultFolder).removeRecursively();

    auto plainLayer = freshLayer(plainFolder);
    const auto plainRecords = accounts(savedRecords);
    plainLayer->open(storeName).addAll(plainRecords);

    auto vaultLayer = freshLayer(vaultFolder);
    AccountVault vault(*vaultLayer, storeName);
    const auto vaultRecords = accounts(savedRecords);
    vault.open().addAll(vaultRecords);
    vault.turnOn(password, [] {});

    Clock::duration plain{}, sealed{};
    const auto save = [](OTPCollection &record, Clock::duration &total) {
        record.isActive = !record.isActive;
        const auto start = Clock::now();
        record.save(); // append, fdatasync, and a compaction whenever one is due
        total += Clock::now() - start;
    };
    size_t next = 0;
    for (auto _ : state) {
        const size_t i = next++ % savedRecords;
        if (i % 2 == 0) {
            save(*plainRecords[i], plain);
            save(*vaultRecords[i], sealed);
        } else {
            save(*vaultRecords[i], sealed);
            save(*plainRecords[i], plain);
        }
    }
    state.counters["plain_us"] = 1000 * millis(plain, state.iterations());
    state.counters["vault_us"] = 1000 * millis(sealed, state.iterations());
    state.counters["ratio"] = millis(sealed, 1) / millis(plain, 1);
}

BENCHMARK(BM_UnwrapKey_Argon2idStandard)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Unlock_VaultVsPlain)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_SaveExisting_VaultVsPlain)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// The console report, followed by each vault figure divided by its plain one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            for (const char *name : {"ratio", "sealed_ratio"}) {
                if (const auto found = run.counters.find(name); found != run.counters.end())
                    _ratios[run.run_name.function_name +
                            (run.run_name.args.empty() ? "" : '/' + run.run_name.args) + ' ' +
                            name] = found->second.value;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto print = [this](const char *label, const std::string &key, const char *goal) {
            if (const auto found = _ratios.find(key); found != _ratios.end())
                std::printf("%-52s %7.2f   (goal %s)\n", label, found->second, goal);
        };
        std::printf("\nRatios (vault mode / plain mode, lower is better):\n");
        print("unlock of 1,000 (Argon2id + open) vs plain open",
              "BM_Unlock_VaultVsPlain/1000 ratio", "-");
        print("unlock of 10,000 (Argon2id + open) vs plain open",
              "BM_Unlock_VaultVsPlain/10000 ratio", "-");
        print("open of 1,000 with the key held vs plain open",
              "BM_Unlock_VaultVsPlain/1000 sealed_ratio", "-");
        print("open of 10,000 with the key held vs plain open",
              "BM_Unlock_VaultVsPlain/10000 sealed_ratio", "-");
        print("durable save vs plain save", "BM_SaveExisting_VaultVsPlain ratio", "<= 1.1");
    }

private:
    std::map<std::string, double> _ratios;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
