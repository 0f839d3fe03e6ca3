// Reading the accounts beside a running owner of the store: without its lock,
// without repairing or writing anything, in plain and in vault mode, and
// through the leftovers of a switch between the two.

#include "StoreTestSupport.h"

#include "common/Errors.h"
#include "io/FileSystem.h"
#include "vault/AccountSnapshot.h"
#include "vault/AccountVault.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <string>
#include <utility>

namespace pendrel::test {
namespace {

// Has to be the name StoreFixture uses in openBox and dataPath, since the tests mix those with
// path() below.
const QString storeName = QStringLiteral("otp_collection");
const QString password = QStringLiteral("correct horse 7");

// Every field of each record, in order, as readable text.
std::vector<std::string> describe(const std::vector<OTPCollectionPtr> &records)
{
    std::vector<std::string> lines;
    for (const auto &record : records) {
        // The time ends in Z only for UTC and a missing one shows as a dash, so the first account
        // of fillPlain ends in "|active|1700000000123000Z". Standard strings let a failed
        // comparison print readable lines.
        const OTPCollectionFields f = record->fields();
        lines.push_back(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                            .arg(f.otpType, f.accountName, f.otpValue)
                            .arg(f.periodSeconds)
                            .arg(f.currentCounter)
                            .arg(f.otpLength)
                            .arg(f.secretKey, f.algorithm, f.issuerName)
                            .toStdString() +
                        (f.isActive ? "|active" : "|inactive") +
                        (f.createdAt ? "|" + std::to_string(f.createdAt->microsSinceEpoch) +
                                           (f.createdAt->isUtc ? "Z" : "")
                                     : "|-"));
    }
    return lines;
}

// The real file layer, with a step of the running owner slipped in just
// before the first file whose name ends in `suffix` is opened for reading.
class OwnerAtWork final : public FileSystem {
public:
    OwnerAtWork(QString suffix, std::function<void()> step)
        : _suffix(std::move(suffix)), _step(std::move(step))
    {
    }

    bool exists(const QString &path) override { return _real->exists(path); }
    void createDirectories(const QString &path) override { _real->createDirectories(path); }
    std::unique_ptr<File> open(const QString &path, bool create, bool truncate) override
    {
        return _real->open(path, create, truncate);
    }
    std::unique_ptr<File> openForReading(const QString &path) override
    {
        // The step is taken out of the member before it runs, so it happens once even if it opens
        // such a file itself. The real open follows it and therefore sees the folder as the step
        // left it.
        if (_step && path.endsWith(_suffix))
            std::exchange(_step, nullptr)();
        return _real->openForReading(path);
    }
    void rename(const QString &from, const QString &to) override { _real->rename(from, to); }
    void remove(const QString &path) override { _real->remove(path); }
    void syncDirectory(const QString &path) override { _real->syncDirectory(path); }
    std::unique_ptr<FileLock> lock(const QString &path) override { return _real->lock(path); }

private:
    std::shared_ptr<FileSystem> _real = systemFileSystem();
    QString _suffix;
    // Empty once the step has run, after which this layer only passes calls on.
    std::function<void()> _step;
};

// Name, bytes and modification time of every file in the store's folder.
using FolderState = std::map<std::string, std::pair<std::string, qint64>>;

// Sets up an owner, made of the fixture's layer and a vault on it, beside a separate reader on the
// same folder. The helpers age the files and record the folder's state, so a test can show that
// reading changed nothing.
class SnapshotTest : public StoreFixture {
protected:
    // What a second process would have: its own layer on the same folder.
    std::optional<AccountSnapshot> snapshot(const QString &key = {})
    {
        return readAccountSnapshot(*_reader, storeName, key);
    }
    StoredMode mode() { return storedModeOf(*_reader, storeName); }

    // Made on first use for the layer of that moment. A test that replaces or drops the layer
    // resets _vault first, and the next call then builds one on the new layer.
    AccountVault &vault()
    {
        if (!_vault)
            _vault = std::make_unique<AccountVault>(*layer, storeName, KdfCost::fastest());
        return *_vault;
    }

    // Three accounts in a plain store that stays open, one saved again.
    AccountBox &fillPlain()
    {
        AccountBox &box = vault().open();
        for (const char *name : {"alice@example.org", "bob@example.org", "carol@example.org"})
            box.add(makeAccount(QLatin1String(name)));
        // A time the file keeps exactly (whole milliseconds).
        box.values()[0]->createdAt = DateTime{1'700'000'000'123'000, true};
        // Saving a stored account appends its key a second time, so a reader has to let the later
        // value win.
        box.values()[0]->save();
        OTPCollectionPtr bob = box.values()[1];
        bob->issuerName = QStringLiteral("Example");
        bob->save();
        return box;
    }

    QString path(const QString &suffix) const
    {
        return databaseDir() + QLatin1Char('/') + storeName + suffix;
    }

    // Sets every file's modification time far back, so that any write
    // afterwards shows in it.
    void ageFiles() const
    {
        // This lies in 2001, so a file written during the test cannot keep the same time by
        // chance.
        const QDateTime past = QDateTime::fromSecsSinceEpoch(1'000'000'000);
        QDirIterator it(databaseDir(), QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            QFile file(it.next());
            // Qt sets file times only on an open file, and opening it read-only leaves the bytes
            // alone.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
        }
    }

    FolderState folderState() const
    {
        FolderState state;
        // Hidden files and subfolders are listed too, so a stray temporary file or backup folder
        // would not go unnoticed.
        QDirIterator it(databaseDir(),
                        QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QFile file(it.next());
            // A subfolder cannot be opened as a file, so one that turns up is reported here.
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // The time is compared along with the bytes, because writing back the same contents
            // would leave the bytes equal.
            state[it.fileName().toStdString()] = {
                file.readAll().toStdString(), QFileInfo(file).lastModified().toMSecsSinceEpoch()};
        }
        return state;
    }

    // Writes straight to disk without any layer, to put the folder into states a test needs. A
    // failed ASSERT leaves only this function, and the calling test goes on.
    void writeFile(const QString &suffix, const QByteArray &bytes) const
    {
        QDir().mkpath(databaseDir());
        QFile file(path(suffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Belongs to the derived class and is therefore destroyed before the fixture's layer it was
    // built on.
    std::unique_ptr<AccountVault> _vault;

private:
    // Stays the same through restarts of the owner's layer, as a separate process would.
    std::unique_ptr<StoreLayer> _reader = newLayer();
};

TEST_F(SnapshotTest, PlainStoreReadsLikeItsOwnerWhileTheOwnerHoldsTheLockAndChangesNothing)
{
    AccountBox &box = fillPlain();
    // Leaves a deletion in the file and then a record under a text key, so the reader has to deal
    // with both besides integer keys.
    box.remove(0);
    box.put(RecordKey::text(QStringLiteral("imported")), makeAccount(QStringLiteral("dave")));
    ageFiles();
    const FolderState before = folderState();
    // Shows that the lock file exists, so the read below really takes place beside an owner.
    ASSERT_TRUE(before.count("otp_collection.lock"));

    EXPECT_EQ(mode(), StoredMode::Plain);
    // In plain mode a key is not needed, and passing one does not make the read fail.
    const std::optional<AccountSnapshot> read = snapshot(QStringLiteral("ignored"));
    ASSERT_TRUE(read);
    EXPECT_EQ(describe(read->records), describe(box.values()));
    EXPECT_EQ(read->damagedBytes, 0u);
    // The snapshot's records belong to no store, so they are not tied to the owner's box.
    for (const auto &record : read->records)
        EXPECT_FALSE(record->isStored());
    EXPECT_EQ(folderState(), before);

    // The owner goes on as if nothing happened.
    box.add(makeAccount(QStringLiteral("erin")));
    // The owner could still append, and a new snapshot reads the files afresh and finds the added
    // account.
    EXPECT_EQ(describe(snapshot()->records), describe(box.values()));
}

TEST_F(SnapshotTest, VaultReadsWithThePasswordOnlyAndChangesNothing)
{
    fillPlain();
    vault().turnOn(password, [] {});
    AccountBox &box = layer->store(storeName);
    // Changes made after the switch, an addition and the removal of key 1, have to be read from
    // the vault file as well.
    box.add(makeAccount(QStringLiteral("dave")));
    box.remove(1);
    ageFiles();
    const FolderState before = folderState();

    EXPECT_EQ(mode(), StoredMode::Vault);
    const std::optional<AccountSnapshot> read = snapshot(password);
    ASSERT_TRUE(read);
    EXPECT_EQ(describe(read->records), describe(box.values()));
    EXPECT_EQ(read->damagedBytes, 0u);
    // A wrong or missing password gives an empty result, not an exception, so callers can tell it
    // from a damaged or unsettled store.
    EXPECT_FALSE(snapshot(QStringLiteral("wrong")));
    EXPECT_FALSE(snapshot());
    EXPECT_EQ(folderState(), before);
}

TEST_F(SnapshotTest, AMissingPlainFileHoldsNoAccountsAndNothingIsCreated)
{
    const std::optional<AccountSnapshot> read = snapshot();
    // No file yields a snapshot without records, which differs from the empty result that stands
    // for a password that did not fit.
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->records.empty());
    EXPECT_FALSE(QFileInfo::exists(databaseDir()));
}

TEST_F(SnapshotTest, ATornTailIsIgnoredAndLeftForTheOwnerToCut)
{
    const QByteArray sound = GoldenRecord().putFrame(0) + GoldenRecord().putFrame(1);
    QByteArray badChecksum = GoldenRecord().putFrame(2);
    // Byte 10 follows 4 bytes of length, 5 of key and the type code, so it is the field count,
    // turned from 11 into 10. The length stays right, and only the checksum gives the change away.
    badChecksum[10] = char(badChecksum[10] ^ 1);
    // The tails cover a frame cut short, a complete frame with wrong contents, and a rest too
    // short even for a length field. The size 3 is given because the bytes contain zeros.
    for (const auto &[label, tail] :
         {std::pair{"half a frame", GoldenRecord().putFrame(2).first(30)},
          std::pair{"a frame failing its checksum", badChecksum},
          std::pair{"three stray bytes", QByteArray("\x07\x00\x00", 3)}}) {
        SCOPED_TRACE(label);
        writeFile(QStringLiteral(".store"), sound + tail);
        ageFiles();
        const FolderState before = folderState();

        const std::optional<AccountSnapshot> read = snapshot();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->records.size(), 2u);
        // A torn tail is not counted as damage, unlike a bad frame with sound ones after it.
        EXPECT_EQ(read->damagedBytes, 0u);
        EXPECT_EQ(folderState(), before);

        // Where the owner's open does cut it.
        restart();
        openBox();
        EXPECT_EQ(readData(), sound);
        // The next pass overwrites the data file, so the box must not be open on it.
        layer->close(storeName);
    }
}

TEST_F(SnapshotTest, DamageInTheMiddleIsSkippedAndCountedWithoutACopyOrARepair)
{
    QByteArray bytes;
    for (quint32 key = 0; key < 3; ++key)
        bytes += GoldenRecord{.accountName = "user" + QByteArray::number(key)}.putFrame(key);
    const std::vector<qsizetype> offsets = frameOffsets(bytes);
    // Byte 12 is the type code of the first field: after length, key, code 32 and field count come
    // the field number and then this byte. The length field is untouched, so the start of the
    // third frame can still be found.
    bytes[offsets[1] + 12] = char(bytes[offsets[1] + 12] ^ 0x40);
    writeFile(QStringLiteral(".store"), bytes);
    ageFiles();
    const FolderState before = folderState();

    const std::optional<AccountSnapshot> read = snapshot();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->records.size(), 2u);
    EXPECT_EQ(read->records[0]->accountName, QStringLiteral("user0"));
    EXPECT_EQ(read->records[1]->accountName, QStringLiteral("user2"));
    // The whole middle frame counts as damaged, not just the changed byte.
    EXPECT_EQ(read->damagedBytes, quint64(offsets[2] - offsets[1]));
    EXPECT_EQ(folderState(), before);
}

TEST_F(SnapshotTest, ASoundFrameThatCannotBeDecodedFailsAsTheOpenWould)
{
    // The second frame lacks the account name but has a right length and checksum. It is therefore
    // not skipped as damage, and the whole read fails.
    writeFile(QStringLiteral(".store"),
              GoldenRecord().putFrame(0) + GoldenRecord{.skip = 1}.putFrame(1));
    EXPECT_THROW(snapshot(), FormatError);
}

TEST_F(SnapshotTest, ASealedFrameFailingItsTagIsATornTailOnlyAtTheEnd)
{
    fillPlain();
    vault().turnOn(password, [] {});
    // The vault goes first and then the layer it was built on, so no owner is at work when the
    // file is rewritten below.
    _vault.reset();
    layer.reset();
    const QString vaultPath = path(QStringLiteral(".vault"));
    QFile file(vaultPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    const std::vector<qsizetype> offsets = frameOffsets(original);
    // One frame for each account: the switch carried over the current values, not the earlier ones
    // of the two accounts saved twice.
    ASSERT_EQ(offsets.size(), 3u);

    // Frame 2 is the last and frame 1 has a sound one after it, so the same change is tried in
    // both places.
    for (const size_t frame : {size_t(2), size_t(1)}) {
        SCOPED_TRACE(frame);
        // A changed byte of the sealed value under a sound checksum.
        QByteArray bytes = original;
        const qsizetype at = offsets[frame] + 40;
        bytes[at] = char(bytes[at] ^ 1);
        // Without this the checksum would reject the frame first, and the tag would not be put to
        // the test.
        fixChecksum(bytes, offsets[frame]);
        writeFile(QStringLiteral(".vault"), bytes);
        ageFiles();
        const FolderState before = folderState();

        if (frame == 2) {
            const std::optional<AccountSnapshot> read = snapshot(password);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->records.size(), 2u);
            EXPECT_EQ(read->damagedBytes, 0u);
        } else {
            // Caught by hand because the message is examined as well: it has to name the offset of
            // the failing frame.
            try {
                snapshot(password);
                ADD_FAILURE() << "no FormatError";
            } catch (const FormatError &error) {
                EXPECT_TRUE(error.message().contains(QString::number(offsets[frame])))
                    << error.message().toStdString();
            }
        }
        EXPECT_EQ(folderState(), before);
    }
}

TEST_F(SnapshotTest, LeftoversOfASwitchAreReadWhereTheOwnerWouldTakeThemAndNeverSettled)
{
    fillPlain();
    // Described before the switch, so the vault's contents are compared with what the plain store
    // held.
    const std::vector<std::string> accounts = describe(layer->store(storeName).values());
    vault().turnOn(password, [] {});
    _vault.reset();
    layer.reset();
    const QByteArray vaultFile = [this] {
        QFile file(path(QStringLiteral(".vault")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QFile keyFile(path(QStringLiteral(".vaultkey")));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = keyFile.readAll();
    // Holds one account where the vault has three, so the number read tells which file was used.
    const QByteArray plainFile = GoldenRecord().putFrame(0);

    struct Case {
        const char *name;
        std::vector<std::pair<QString, QByteArray>> files;
        std::size_t accounts; // unused when it throws
        bool throws;
    };
    // The key file decides: with it the vault's files are read, and without it the plain ones,
    // even with a .vault file beside them. In the last case the old plain file must not stand in
    // for the missing vault file.
    const std::vector<Case> cases{
        {"key file and the vault's compacted file only",
         {{QStringLiteral(".vaultkey"), keyBytes}, {QStringLiteral(".vaultc"), vaultFile}},
         3,
         false},
        {"the plain file set aside, no key file",
         {{QStringLiteral(".store.old"), plainFile}, {QStringLiteral(".vault"), vaultFile}},
         1,
         false},
        {"the plain compacted file only, no key file",
         {{QStringLiteral(".storec"), plainFile}, {QStringLiteral(".vault"), vaultFile}},
         1,
         false},
        {"key file without a vault file",
         {{QStringLiteral(".vaultkey"), keyBytes}, {QStringLiteral(".store.old"), plainFile}},
         0,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files of the setup or the previous case, so just the listed leftovers are
        // present.
        QDir(databaseDir()).removeRecursively();
        for (const auto &[suffix, bytes] : c.files)
            writeFile(suffix, bytes);
        ageFiles();
        const FolderState before = folderState();

        if (c.throws) {
            EXPECT_THROW(snapshot(password), StateError);
            // The missing vault file is reported whatever the password, so this does not look like
            // a mere wrong password.
            EXPECT_THROW(snapshot(QStringLiteral("wrong")), StateError);
        } else {
            const std::optional<AccountSnapshot> read = snapshot(password);
            ASSERT_TRUE(read);
            // Only the vault's file holds the accounts described above; the plain ones have the
            // single golden record, for which the count is enough.
            if (c.accounts == 3)
                EXPECT_EQ(describe(read->records), accounts);
            else
                EXPECT_EQ(read->records.size(), c.accounts);
        }
        // The leftovers keep their names and times, so settling the switch is still up to the
        // owner.
        EXPECT_EQ(folderState(), before);
    }
}

// Lets a switch take place at the worst moment, after the reader has settled on a mode and just
// before it opens the data file. The reader must then throw rather than return accounts from a
// file that no longer counts.
TEST_F(SnapshotTest, ASwitchCommittedWhileTheFilesAreReadAsksForAnotherTry)
{
    fillPlain();
    const QString plain = path(QStringLiteral(".store"));
    const QString keyPath = path(QStringLiteral(".vaultkey"));
    struct Case {
        const char *name;
        bool vaultMode;
        // The suffix of the file whose opening sets off the step.
        QString openedLast;
        std::function<void()> step;
    };
    // Each step changes only the one file that marks its stage of a switch, directly on disk and
    // without the owner. The lambdas refer to the paths above, which outlive the readers made in
    // the loop.
    const std::vector<Case> cases{
        {"a switch to the vault commits", false, QStringLiteral(".store"),
         [&] { writeFile(QStringLiteral(".vaultkey"), QByteArray(112, 'k')); }},
        {"the plain file is set aside", false, QStringLiteral(".store"),
         [&] { QFile::rename(plain, plain + QStringLiteral(".old")); }},
        {"a switch back to plain commits", true, QStringLiteral(".vault"),
         [&] { QFile::remove(keyPath); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Dropped before the restart replaces the layer it was built on, so that fillPlain makes a
        // new one.
        _vault.reset();
        restart();
        QDir(databaseDir()).removeRecursively();
        fillPlain();
        if (c.vaultMode)
            vault().turnOn(password, [] {});
        // A new reader for each case, because the step runs only once and the fixture's own reader
        // does not have it.
        const std::unique_ptr<StoreLayer> reader =
            newLayer(std::make_shared<OwnerAtWork>(c.openedLast, c.step));
        // The password is the right one, so in the vault case too the exception can come only from
        // the change in between.
        EXPECT_THROW(readAccountSnapshot(*reader, storeName, password), StateError);
    }
}

} // namespace
} // namespace pendrel::test
