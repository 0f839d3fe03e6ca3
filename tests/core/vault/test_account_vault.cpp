// The store in vault mode through the real store layer: the switch on and
// off with a crash at every file call, unlocking, locking, a new password,
// and what a damaged or altered vault file does to an unlock.

#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "common/Errors.h"
#include "store/FrameFormat.h"
#include "vault/AccountVault.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <functional>
#include <map>
#include <set>

namespace pendrel::test {
namespace {

const QString password = QStringLiteral("correct horse 7");
const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

using Contents = std::map<qint64, QString>;

Contents contentsOf(const AccountBox &box)
{
    Contents contents;
    for (const auto &record : box.values())
        contents[*record->key()->integer()] =
            record->accountName + QLatin1Char('/') + record->secretKey;
    return contents;
}

class VaultTest : public StoreFixture {
protected:
    AccountVault &vault()
    {
        if (!_vault)
            _vault = std::make_unique<AccountVault>(*layer, QStringLiteral("otp_collection"),
                                                    KdfCost::fastest());
        return *_vault;
    }

    // A restart of the program: a new layer, a new vault, the store opened.
    AccountBox &reopen(std::shared_ptr<FileSystem> files = nullptr)
    {
        _vault.reset();
        restart(std::move(files));
        return vault().open();
    }

    void closeAll()
    {
        _vault.reset();
        layer.reset();
    }

    // Three accounts in a plain store, the second with the known secret.
    // Their creation times have microseconds, which the file does not keep.
    Contents fillPlain()
    {
        AccountBox &box = reopen();
        qint64 micros = 1'700'000'000'000'001;
        for (const auto &[name, accountSecret] :
             {std::pair{"alice@example.org", QStringLiteral("JBSWY3DPEHPK3PXP")},
              std::pair{"bob@example.org", secret},
              std::pair{"carol@example.org", QStringLiteral("JBSWY3DPEHPK3PXP")}}) {
            OTPCollectionPtr account = makeAccount(QLatin1String(name), accountSecret);
            account->createdAt = DateTime{micros++};
            box.add(account);
        }
        return contentsOf(box);
    }

    // The names of the files that hold any of `needles`, in the store's folder.
    QStringList filesHolding(const QList<QByteArray> &needles) const
    {
        QStringList found;
        QDirIterator it(databaseDir(), QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const QByteArray &needle : needles)
                if (bytes.contains(needle))
                    found.append(it.fileName());
        }
        return found;
    }

    QString vaultPath() const { return databaseDir() + QStringLiteral("/otp_collection.vault"); }

    // Rewrites the vault's data file as `alter` changes it, given the start
    // of each frame; returns the bytes now in the file.
    QByteArray alterVaultFile(
        const std::function<void(QByteArray &, const std::vector<qsizetype> &)> &alter) const
    {
        QFile file(vaultPath());
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const std::vector<qsizetype> offsets = frameOffsets(bytes);
        EXPECT_EQ(offsets.size(), 3u);
        alter(bytes, offsets);
        file.resize(0);
        file.write(bytes);
        return bytes;
    }

    std::unique_ptr<AccountVault> _vault;
};

TEST_F(VaultTest, RecordsLiveThroughEveryWriteAndReopenAndTheFilesRevealNothing)
{
    const Contents original = fillPlain();
    bool afterSwitchRan = false;
    vault().turnOn(password, [&] { afterSwitchRan = true; });
    EXPECT_TRUE(afterSwitchRan);
    EXPECT_EQ(vault().mode(), AccountVault::Mode::Vault);
    AccountBox &box = layer->store(QStringLiteral("otp_collection"));
    EXPECT_EQ(contentsOf(box), original);
    EXPECT_FALSE(QFile::exists(dataPath()));

    // Writes in vault mode: add, save in place, remove, compaction.
    box.add(makeAccount(QStringLiteral("dave@example.org"), secret));
    for (const auto &record : box.values())
        if (record->key() == 0) {
            record->accountName = QStringLiteral("alice@example.com");
            record->save();
        }
    box.remove(2);
    box.compact();
    const Contents written = contentsOf(box);

    AccountBox &reopened = reopen();
    EXPECT_EQ(vault().mode(), AccountVault::Mode::Vault);
    EXPECT_TRUE(vault().isLocked());
    EXPECT_THROW(reopened.values(), StateError);
    EXPECT_FALSE(vault().unlock(QStringLiteral("wrong")));
    EXPECT_TRUE(vault().isLocked());
    ASSERT_TRUE(vault().unlock(password));
    EXPECT_EQ(contentsOf(reopened), written);

    EXPECT_EQ(filesHolding({secret.toUtf8(), "example", password.toUtf8()}), QStringList());
}

TEST_F(VaultTest, LockDropsTheRecordsAndUnlockBringsThemBack)
{
    const Contents original = fillPlain();
    vault().turnOn(password, [] {});
    AccountBox &box = layer->store(QStringLiteral("otp_collection"));
    const OTPCollectionPtr held = box.values().front();

    vault().lock();
    EXPECT_TRUE(vault().isLocked());
    EXPECT_TRUE(box.isSealed());
    EXPECT_FALSE(held->isStored());
    EXPECT_THROW(box.add(makeAccount(QStringLiteral("eve"))), StateError);

    ASSERT_TRUE(vault().unlock(password));
    EXPECT_EQ(contentsOf(box), original);
}

TEST_F(VaultTest, ANewPasswordRewrapsTheKeyWithoutTouchingTheRecords)
{
    const Contents original = fillPlain();
    vault().turnOn(password, [] {});
    QFile data(vaultPath());
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QByteArray frames = data.readAll();
    data.close();

    EXPECT_FALSE(vault().changePassword(QStringLiteral("wrong"), QStringLiteral("new one")));
    ASSERT_TRUE(vault().changePassword(password, QStringLiteral("new one")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), frames);

    AccountBox &box = reopen();
    EXPECT_FALSE(vault().unlock(password));
    ASSERT_TRUE(vault().unlock(QStringLiteral("new one")));
    EXPECT_EQ(contentsOf(box), original);
    EXPECT_FALSE(QFile::exists(vault().keyFilePath() + QStringLiteral(".new")));
}

TEST_F(VaultTest, TurningOffWritesThePlainStoreBackAndRemovesTheVault)
{
    const Contents original = fillPlain();
    vault().turnOn(password, [] {});
    EXPECT_FALSE(vault().turnOff(QStringLiteral("wrong"), [] {}));
    EXPECT_EQ(vault().mode(), AccountVault::Mode::Vault);

    // What plain mode keeps beside the store comes before the switch, and a
    // failure there leaves the vault as it was.
    EXPECT_THROW(vault().turnOff(password, [] { throw IoError(QStringLiteral("full"), {}, {}); }),
                 IoError);
    EXPECT_EQ(vault().mode(), AccountVault::Mode::Vault);
    EXPECT_TRUE(QFile::exists(vault().keyFilePath()));

    bool beforeSwitchRan = false;
    ASSERT_TRUE(vault().turnOff(password, [&] {
        beforeSwitchRan = true;
        EXPECT_TRUE(QFile::exists(vault().keyFilePath()));
    }));
    EXPECT_TRUE(beforeSwitchRan);
    EXPECT_EQ(vault().mode(), AccountVault::Mode::Plain);
    EXPECT_FALSE(QFile::exists(vaultPath()));
    EXPECT_FALSE(QFile::exists(vault().keyFilePath()));

    AccountBox &box = reopen();
    EXPECT_EQ(vault().mode(), AccountVault::Mode::Plain);
    EXPECT_EQ(contentsOf(box), original);
}

TEST_F(VaultTest, APlainStoreAnOlderProgramStartedBesideTheVaultIsNeverOverwritten)
{
    fillPlain();
    vault().turnOn(password, [] {});
    closeAll();
    writeData(QByteArray()); // an older copy of the program made an empty plain store

    reopen();
    ASSERT_TRUE(vault().unlock(password));
    EXPECT_THROW(vault().turnOff(password, [] {}), StateError);
    EXPECT_TRUE(QFile::exists(dataPath()));
    EXPECT_EQ(vault().mode(), AccountVault::Mode::Vault);
}

// One altered vault file each: what a later unlock keeps, or that it fails
// and leaves the file as found.
TEST_F(VaultTest, AlteredFramesAreATornTailAtTheEndAndFailTheUnlockElsewhere)
{
    struct Case {
        const char *name;
        std::function<void(QByteArray &, const std::vector<qsizetype> &)> alter;
        // The keys still there after the unlock; empty when it must fail.
        std::vector<qint64> kept;
    };
    const auto flipSealed = [](qsizetype frameIndex) {
        return [frameIndex](QByteArray &file, const std::vector<qsizetype> &offsets) {
            const qsizetype at = offsets[size_t(frameIndex)];
            file[at + 20] = char(file[at + 20] ^ 0x01); // inside the sealed value
            fixChecksum(file, at);
        };
    };
    const std::vector<Case> cases = {
        {"last frame changed, checksum fixed: torn tail", flipSealed(2), {0, 1}},
        {"middle frame changed, checksum fixed: the unlock fails", flipSealed(1), {}},
        {"two frames' keys swapped, checksums fixed: the unlock fails",
         [](QByteArray &file, const std::vector<qsizetype> &offsets) {
             // Integer keys sit at offset 5 of each frame.
             std::swap(file[offsets[0] + 5], file[offsets[1] + 5]);
             fixChecksum(file, offsets[0]);
             fixChecksum(file, offsets[1]);
         },
         {}},
        {"file cut inside the last frame: torn tail",
         [](QByteArray &file, const std::vector<qsizetype> &offsets) {
             file.truncate(offsets[2] + 30);
         },
         {0, 1}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QDir(databaseDir()).removeRecursively();
        fillPlain();
        vault().turnOn(password, [] {});
        closeAll();

        const QByteArray bytes = alterVaultFile(testCase.alter);

        AccountBox &box = reopen();
        if (testCase.kept.empty()) {
            EXPECT_THROW(vault().unlock(password), FormatError);
            EXPECT_TRUE(vault().isLocked());
            EXPECT_TRUE(box.isSealed());
            QFile file(vaultPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes) << "the file stays as found";
        } else {
            ASSERT_TRUE(vault().unlock(password));
            EXPECT_EQ(keysOf(box), testCase.kept);
        }
        closeAll();
    }
}

TEST_F(VaultTest, DamageInTheMiddleIsRecoveredAtUnlockAndCompactedAway)
{
    fillPlain();
    vault().turnOn(password, [] {});
    closeAll();
    alterVaultFile([](QByteArray &bytes, const std::vector<qsizetype> &offsets) {
        bytes[offsets[1] + 20] = char(bytes[offsets[1] + 20] ^ 0x01); // the checksum no longer fits
    });

    AccountBox &box = reopen();
    ASSERT_TRUE(vault().unlock(password));
    EXPECT_EQ(keysOf(box), (std::vector<qint64>{0, 2}));
    const std::optional<StoreRecovery> recovery = box.takeRecovery();
    ASSERT_TRUE(recovery);
    EXPECT_FALSE(recovery->damagedCopyPath.isEmpty());

    // The open compacted the damage away: the next one finds none.
    AccountBox &again = reopen();
    ASSERT_TRUE(vault().unlock(password));
    EXPECT_EQ(keysOf(again), (std::vector<qint64>{0, 2}));
    EXPECT_FALSE(again.takeRecovery());
}

// The switch on, then off, crashed at every file call on the way: the next
// start finds the old mode with every account, or the new one with every
// account, and never a plain secret beside a vault.
class VaultCrashPoints : public VaultTest {
protected:
    // Runs the switch through a file layer that crashes; the dead process
    // then lets go of its lock.
    void runSwitch(const std::shared_ptr<FaultyFileSystem> &files, bool on)
    {
        files->skipDiskSyncs();
        try {
            reopen(files);
            if (on) {
                vault().turnOn(password, [] {});
            } else {
                vault().unlock(password);
                vault().turnOff(password, [] {});
            }
        } catch (const PendrelError &) {
        }
        closeAll();
    }

    void crashEverywhere(bool on, const Contents &original)
    {
        const QString start = _dir2.path();
        const auto snapshot = [&](const QString &from, const QString &to) {
            QDir(to).removeRecursively();
            QDir().mkpath(to);
            for (const QString &name : QDir(from).entryList(QDir::Files))
                QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        };
        snapshot(databaseDir(), start);

        auto clean = std::make_shared<FaultyFileSystem>();
        runSwitch(clean, on);
        const int calls = clean->changingCalls();
        std::set<AccountVault::Mode> modesSeen;

        for (int call = 0; call < calls; ++call) {
            for (const CrashPoint point :
                 {CrashPoint::Before, CrashPoint::Halfway, CrashPoint::After}) {
                SCOPED_TRACE(QStringLiteral("call %1 of %2, point %3")
                                 .arg(call)
                                 .arg(calls)
                                 .arg(int(point))
                                 .toStdString());
                snapshot(start, databaseDir());
                auto crashing = std::make_shared<FaultyFileSystem>();
                crashing->crashAtCall(call, point);
                runSwitch(crashing, on);

                AccountBox &box = reopen();
                modesSeen.insert(vault().mode());
                if (vault().mode() == AccountVault::Mode::Vault) {
                    ASSERT_TRUE(vault().unlock(password));
                    EXPECT_EQ(filesHolding({secret.toUtf8()}), QStringList());
                }
                EXPECT_EQ(contentsOf(box), original);
                closeAll();
            }
        }
        EXPECT_EQ(modesSeen.size(), 2u) << "crashes fall on both sides of the switch";
    }

    QTemporaryDir _dir2;
};

TEST_F(VaultCrashPoints, TurningOnLeavesThePlainStoreOrTheWholeVault)
{
    const Contents original = fillPlain();
    closeAll();
    crashEverywhere(true, original);
}

TEST_F(VaultCrashPoints, TurningOffLeavesTheWholeVaultOrThePlainStore)
{
    const Contents original = fillPlain();
    vault().turnOn(password, [] {});
    closeAll();
    crashEverywhere(false, original);
}

} // namespace
} // namespace pendrel::test
