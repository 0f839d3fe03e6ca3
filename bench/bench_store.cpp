// The account store beside SQLite (WAL, synchronous=FULL, one table keyed by
// integer with the record as a blob) doing the same work in the same process,
// on the same disk, and beside the floor of opening: one read of the same
// bytes and a CRC check of every frame. Ratios are printed at the end.

#include "BenchStores.h"
#include "common/Errors.h"
#include "store/AccountBox.h"
#include "store/BinaryWriter.h"
#include "store/FrameEncoder.h"
#include "store/FrameFormat.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pendrel;
using pendrel::bench::benchFolder;
using pendrel::bench::freshLayer;

namespace {

constexpr int savedRecords = 1000;
constexpr int openRecords = 10000;
constexpr int openGenerations = 10; // 10,000 records in 100,000 frames
constexpr int restoredRecords = 10000;
constexpr int largeStoreRecords = 100000;

OTPCollectionPtr account(int i)
{
    return OTPCollection::create({.accountName = QStringLiteral("user%1@example.com").arg(i),
                                  .otpValue = QStringLiteral("123456"),
                                  .secretKey = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"),
                                  .issuerName = QStringLiteral("Example %1").arg(i),
                                  .createdAt = DateTime{1700000000000000 + i, false}});
}

std::vector<OTPCollectionPtr> accounts(int count)
{
    std::vector<OTPCollectionPtr> records;
    for (int i = 0; i < count; ++i)
        records.push_back(account(i));
    return records;
}

QByteArray recordBlob(const OTPCollection &record)
{
    QByteArray blob;
    BinaryWriter writer(blob);
    OTPCollectionAdapter().write(writer, record);
    return blob;
}

void check(int result, sqlite3 *db, int expected = SQLITE_OK)
{
    if (result != expected) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// A WAL database with synchronous=FULL: every commit is synced, as every
// store write is.
class Database {
public:
    explicit Database(const QString &path)
    {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        check(sqlite3_open(QFile::encodeName(path).constData(), &_db), _db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE accounts (id INTEGER PRIMARY KEY, record BLOB NOT NULL)");
    }
    ~Database() { sqlite3_close(_db); }

    void exec(const char *sql) { check(sqlite3_exec(_db, sql, nullptr, nullptr, nullptr), _db); }

    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        check(sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr), _db);
        return statement;
    }

    void run(sqlite3_stmt *statement, qint64 id, const QByteArray &blob)
    {
        sqlite3_bind_int64(statement, 1, id);
        sqlite3_bind_blob(statement, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(statement), _db, SQLITE_DONE);
        sqlite3_reset(statement);
    }

private:
    sqlite3 *_db = nullptr;
};

// One durable save of an existing record: Pendrel's append and sync against
// SQLite's one-row update transaction. The two alternate within each
// iteration, so that both meet the same disk: its latency swings widely on
// a shared machine, and separate runs would compare different conditions.
void BM_SaveExisting_PendrelVsSQLite(benchmark::State &state)
{
    const QString directory = benchFolder() + QStringLiteral("/save");
    QDir(directory).removeRecursively();
    auto layer = freshLayer(directory);
    AccountBox &box = layer->open(QStringLiteral("otp_collection"));
    const auto records = accounts(savedRecords);
    box.addAll(records);

    Database db(benchFolder() + QStringLiteral("/save.sqlite"));
    sqlite3_stmt *insert = db.prepare("INSERT INTO accounts (id, record) VALUES (?, ?)");
    db.exec("BEGIN");
    for (size_t i = 0; i < records.size(); ++i)
        db.run(insert, qint64(i), recordBlob(*records[i]));
    db.exec("COMMIT");
    sqlite3_finalize(insert);
    sqlite3_stmt *update = db.prepare("UPDATE accounts SET record = ?2 WHERE id = ?1");

    using Clock = std::chrono::steady_clock;
    Clock::duration pendrel{}, sqlite{};
    size_t next = 0;
    for (auto _ : state) {
        const size_t i = next++ % records.size();
        OTPCollection &record = *records[i];
        record.isActive = !record.isActive;
        const auto start = Clock::now();
        record.save(); // append, fdatasync, and a compaction whenever one is due
        const auto middle = Clock::now();
        db.run(update, qint64(i), recordBlob(record)); // one autocommitted transaction
        sqlite += Clock::now() - middle;
        pendrel += middle - start;
    }
    sqlite3_finalize(update);

    const auto micros = [&state](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() /
               double(state.iterations());
    };
    state.counters["pendrel_us"] = micros(pendrel);
    state.counters["sqlite_us"] = micros(sqlite);
    state.counters["ratio"] = micros(pendrel) / micros(sqlite);
}

QString openFolder()
{
    static const QString directory = [] {
        const QString path = benchFolder() + QStringLiteral("/open");
        QDir().mkpath(path);
        OTPCollectionAdapter adapter;
        const auto records = accounts(openRecords);
        QFile file(path + QStringLiteral("/otp_collection.store"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        for (int generation = 0; generation < openGenerations; ++generation) {
            FrameEncoder encoder;
            for (int key = 0; key < openRecords; ++key) {
                records[size_t(key)]->currentCounter = generation;
                encoder.appendPut(quint32(key), *records[size_t(key)], adapter);
            }
            file.write(encoder.bytes());
        }
        return path;
    }();
    return directory;
}

// Opens the store in `directory` with a fresh layer; the timed part ends
// when the accounts are read, before the layer is closed.
std::chrono::steady_clock::duration timeOpen(const QString &directory)
{
    auto layer = freshLayer(directory);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(layer->open(QStringLiteral("otp_collection")).size());
    return std::chrono::steady_clock::now() - start;
}

// The floor: what any open of this file must do at least. One read of the
// whole file into a buffer of its size, then every frame's CRC checked.
std::chrono::steady_clock::duration timeCrcFloor(const QByteArray &path)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        std::abort();
    QByteArray data(qsizetype(info.st_size), Qt::Uninitialized);
    if (::read(fd, data.data(), size_t(data.size())) != data.size())
        std::abort();
    ::close(fd);
    qsizetype frames = 0;
    for (qsizetype at = 0; at + 8 <= data.size(); ++frames) {
        const quint32 length = qFromLittleEndian<quint32>(data.constData() + at);
        const QByteArrayView covered(data.constData() + at, qsizetype(length) - 4);
        if (frame::checksum(covered) !=
            qFromLittleEndian<quint32>(data.constData() + at + length - 4))
            std::abort();
        at += length;
    }
    benchmark::DoNotOptimize(frames);
    return std::chrono::steady_clock::now() - start;
}

// Sets the counters of a comparison timed side by side: each side's mean in
// `unit` per iteration and their ratio. The reported (manual) time is
// Pendrel's.
template <typename Unit>
void setComparison(benchmark::State &state, std::chrono::steady_clock::duration pendrel,
                   std::chrono::steady_clock::duration peer, const char *pendrelName,
                   const char *peerName)
{
    const auto mean = [&state](std::chrono::steady_clock::duration total) {
        return std::chrono::duration<double, Unit>(total).count() / double(state.iterations());
    };
    state.counters[pendrelName] = mean(pendrel);
    state.counters[peerName] = mean(peer);
    state.counters["ratio"] = mean(pendrel) / mean(peer);
}

// Twenty cards masking at one tick: their saves begun in one event-loop turn
// and written together, against the same twenty saves each awaited with its
// own append and sync. The two alternate within each iteration, each going
// first every other time.
void BM_TwentySavesInOneTurn_VsTwentySaves(benchmark::State &state)
{
    constexpr int cards = 20;
    const QString directory = benchFolder() + QStringLiteral("/one-turn");
    QDir(directory).removeRecursively();
    auto layer = freshLayer(directory);
    AccountBox &box = layer->open(QStringLiteral("otp_collection"));
    const auto records = accounts(savedRecords);
    box.addAll(records);

    using Clock = std::chrono::steady_clock;
    const auto together = [&records] {
        int saved = 0;
        const auto start = Clock::now();
        for (int i = 0; i < cards; ++i) {
            records[size_t(i)]->isActive = !records[size_t(i)]->isActive;
            records[size_t(i)]->saveSoon([&saved](const PendrelError *failure) {
                if (failure)
                    std::abort();
                ++saved;
            });
        }
        QCoreApplication::sendPostedEvents();
        if (saved != cards)
            std::abort();
        return Clock::now() - start;
    };
    const auto oneByOne = [&records] {
        const auto start = Clock::now();
        for (int i = 0; i < cards; ++i) {
            records[size_t(cards + i)]->isActive = !records[size_t(cards + i)]->isActive;
            records[size_t(cards + i)]->save();
        }
        return Clock::now() - start;
    };
    Clock::duration batched{}, separate{};
    bool batchedFirst = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (batchedFirst) {
            batched += together();
            separate += oneByOne();
        } else {
            separate += oneByOne();
            batched += together();
        }
        batchedFirst = !batchedFirst;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    setComparison<std::micro>(state, batched, separate, "one_turn_us", "separate_us");
}

// Opening 100,000 frames beside the read + CRC floor. The two alternate
// within each iteration, each going first every other time, so that both
// meet the same page cache and the same load.
void BM_Open100kFrames_PendrelVsCrcFloor(benchmark::State &state)
{
    const QString directory = openFolder();
    const QByteArray path = QFile::encodeName(directory + QStringLiteral("/otp_collection.store"));
    std::chrono::steady_clock::duration pendrel{}, floor{};
    bool pendrelFirst = true;
    for (auto _ : state) {
        std::chrono::steady_clock::duration ours{};
        if (pendrelFirst) {
            ours = timeOpen(directory);
            floor += timeCrcFloor(path);
        } else {
            floor += timeCrcFloor(path);
            ours = timeOpen(directory);
        }
        pendrel += ours;
        state.SetIterationTime(std::chrono::duration<double>(ours).count());
        pendrelFirst = !pendrelFirst;
    }
    setComparison<std::milli>(state, pendrel, floor, "pendrel_ms", "floor_ms");
}

// A compacted store of 100,000 accounts, one frame each, written once.
QString largeStoreFolder()
{
    static const QString directory = [] {
        const QString path = benchFolder() + QStringLiteral("/large");
        QDir().mkpath(path);
        OTPCollectionAdapter adapter;
        FrameEncoder encoder;
        for (int key = 0; key < largeStoreRecords; ++key)
            encoder.appendPut(quint32(key), *account(key), adapter);
        QFile file(path + QStringLiteral("/otp_collection.store"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(encoder.bytes()) != encoder.bytes().size())
            std::abort();
        return path;
    }();
    return directory;
}

// The bytes of the blocks malloc has handed out and not had back, its
// bookkeeping and the slack of each block included: small blocks from its
// arenas, and the large ones it maps on their own.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Opening a store of 100,000 accounts: the time, and the heap the open store
// keeps per account, the records' own fields with it. A figure of the store
// alone, free of the rest of the program.
void BM_Open100kAccounts_Pendrel(benchmark::State &state)
{
    const QString directory = largeStoreFolder();
    std::size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = freshLayer(directory);
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        AccountBox &box = layer->open(QStringLiteral("otp_collection"));
        state.PauseTiming();
        if (box.size() != largeStoreRecords)
            std::abort();
        heap = heapInUse() - before;
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["heap_B_per_account"] = double(heap) / largeStoreRecords;
}

// Stores the saved accounts in a new store in `directory`, then times
// opening it again after `damage` has changed its data file (untimed), the
// repair included.
void timeOpenAfter(benchmark::State &state, const QString &directory,
                   const std::function<void(const QString &path, qint64 frames)> &damage)
{
    const QString path = directory + QStringLiteral("/otp_collection.store");
    qint64 frames = 0;
    {
        auto layer = freshLayer(directory);
        layer->open(QStringLiteral("otp_collection")).addAll(accounts(savedRecords));
        frames = QFileInfo(path).size();
    }
    for (auto _ : state) {
        state.PauseTiming();
        damage(path, frames);
        auto layer = freshLayer(directory);
        layer->setNoticeSink([](const QString &) {}); // one repair line per round
        state.ResumeTiming();
        benchmark::DoNotOptimize(layer->open(QStringLiteral("otp_collection")).size());
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}

// A data file whose last write left a 1 GiB run of zeros behind its frames
// (sparse, as a crash of some file systems leaves it): the open cuts it as
// a torn tail, without reading it.
void BM_OpenZeroTail1GiB_Pendrel(benchmark::State &state)
{
    timeOpenAfter(state, benchFolder() + QStringLiteral("/zerotail"),
                  [](const QString &path, qint64 frames) {
                      if (!QFile::resize(path, frames + (qint64(1) << 30)))
                          std::abort();
                  });
}

// The same behind a tail of 64 MiB of stray bytes: the open searches all of
// it for a sound frame before it cuts it.
void BM_OpenStrayTail64MiB_Pendrel(benchmark::State &state)
{
    QByteArray stray(qsizetype(64) << 20, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char &byte : stray) {
        seed = seed * 1664525u + 1013904223u; // any spread of byte values will do
        byte = char(seed >> 24);
    }
    timeOpenAfter(state, benchFolder() + QStringLiteral("/straytail"),
                  [&stray](const QString &path, qint64 frames) {
                      QFile file(path);
                      if (!file.open(QIODevice::ReadWrite) || !file.seek(frames) ||
                          file.write(stray) != stray.size())
                          std::abort();
                  });
}

// Adds the accounts to a new store in `directory`: one write, one sync.
std::chrono::steady_clock::duration timeRestore(const QString &directory)
{
    QDir(directory).removeRecursively();
    auto layer = freshLayer(directory);
    AccountBox &box = layer->open(QStringLiteral("otp_collection"));
    const auto records = accounts(restoredRecords);
    const auto start = std::chrono::steady_clock::now();
    box.addAll(records);
    return std::chrono::steady_clock::now() - start;
}

// Inserts the accounts into a new database in one transaction.
std::chrono::steady_clock::duration timeSQLiteRestore(const QString &path)
{
    auto db = std::make_unique<Database>(path);
    const auto records = accounts(restoredRecords);
    sqlite3_stmt *insert = db->prepare("INSERT INTO accounts (id, record) VALUES (?, ?)");
    const auto start = std::chrono::steady_clock::now();
    db->exec("BEGIN");
    for (size_t i = 0; i < records.size(); ++i)
        db->run(insert, qint64(i), recordBlob(*records[i]));
    db->exec("COMMIT");
    const auto time = std::chrono::steady_clock::now() - start;
    sqlite3_finalize(insert);
    return time;
}

// A restore of 10,000 accounts beside SQLite inserting them, alternating as
// the open comparison does, so that both meet the same disk.
void BM_Restore10k_PendrelVsSQLite(benchmark::State &state)
{
    const QString directory = benchFolder() + QStringLiteral("/restore");
    const QString database = benchFolder() + QStringLiteral("/restore.sqlite");
    std::chrono::steady_clock::duration pendrel{}, sqlite{};
    bool pendrelFirst = true;
    for (auto _ : state) {
        std::chrono::steady_clock::duration ours{};
        if (pendrelFirst) {
            ours = timeRestore(directory);
            sqlite += timeSQLiteRestore(database);
        } else {
            sqlite += timeSQLiteRestore(database);
            ours = timeRestore(directory);
        }
        pendrel += ours;
        state.SetIterationTime(std::chrono::duration<double>(ours).count());
        pendrelFirst = !pendrelFirst;
    }
    setComparison<std::milli>(state, pendrel, sqlite, "pendrel_ms", "sqlite_ms");
}

void BM_Compact10k_Pendrel(benchmark::State &state)
{
    const QString directory = benchFolder() + QStringLiteral("/compact");
    QDir(directory).removeRecursively();
    auto layer = freshLayer(directory);
    AccountBox &box = layer->open(QStringLiteral("otp_collection"));
    const auto records = accounts(openRecords);
    box.addAll(records);
    for (auto _ : state) {
        state.PauseTiming();
        records.front()->save(); // one dead frame, so that there is something to compact
        state.ResumeTiming();
        box.compact();
    }
}

BENCHMARK(BM_SaveExisting_PendrelVsSQLite)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(BM_TwentySavesInOneTurn_VsTwentySaves)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_Open100kFrames_PendrelVsCrcFloor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open100kAccounts_Pendrel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenZeroTail1GiB_Pendrel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStrayTail64MiB_Pendrel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore10k_PendrelVsSQLite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compact10k_Pendrel)->Unit(benchmark::kMillisecond);

// The console report, followed by each Pendrel figure divided by its peer.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            if (const auto ratio = run.counters.find("ratio"); ratio != run.counters.end())
                _ratios[run.run_name.function_name] = ratio->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto print = [](const char *label, double value, const char *goal) {
            std::printf("%-44s %6.2f   (goal %s)\n", label, value, goal);
        };
        std::printf("\nRatios (lower is better for the store):\n");
        if (const auto save = _ratios.find("BM_SaveExisting_PendrelVsSQLite");
            save != _ratios.end())
            print("durable save vs SQLite update", save->second, "<= 1.0");
        const auto ratio = [this, &print](const char *label, const char *name, const char *goal) {
            if (const auto found = _ratios.find(name); found != _ratios.end())
                print(label, found->second, goal);
        };
        ratio("20 saves in one turn vs 20 awaited saves", "BM_TwentySavesInOneTurn_VsTwentySaves",
              "<= 0.2");
        ratio("open of 100,000 frames vs read + CRC floor", "BM_Open100kFrames_PendrelVsCrcFloor",
              "<= 3");
        ratio("batch restore of 10,000 vs SQLite inserts", "BM_Restore10k_PendrelVsSQLite", "-");
    }

private:
    std::map<std::string, double> _ratios;
};

} // namespace

int main(int argc, char **argv)
{
    // Saves begun without waiting are written from the event loop.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
