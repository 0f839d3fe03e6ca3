// Damage in the middle of the data file: the sound frames around it are
// kept, the file as found is copied aside before the store rewrites it, and
// the open reports what it did. Also the bounded reading of huge files.

#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "common/Errors.h"
#include "io/FileSystem.h"
#include "store/FrameReader.h"
#include "time/Clock.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <functional>

namespace pendrel::test {
namespace {

// 2026-12-17 10:15:00 UTC, the time the copies below are named after.
constexpr qint64 fixedMicros = 1797502500LL * 1000000;
// Spells out the same moment as fixedMicros, so the two must change together or no copy is found
// under the expected name.
const QString copySuffix = QStringLiteral(".store.damaged-20261217T101500Z");

// Each test damages a copy of one sound file of five frames, keys 0 to 4, writes it as the data
// file and then opens the store. Expected results are cut out of the same sound bytes by frame
// index, so no test needs to know the frame layout in full.
class StoreRecoveryTest : public StoreFixture {
protected:
    StoreRecoveryTest()
    {
        setClock(std::make_shared<ManualClock>(fixedMicros));
        for (quint32 key = 0; key < 5; ++key)
            sound += GoldenRecord().putFrame(key);
        frames = frameOffsets(sound);
        // The extra entry lets frame i end at frames[i + 1] for the last frame too: frame 4 ends
        // at sound.size().
        frames.push_back(sound.size());
    }
    ~StoreRecoveryTest() override { setClock(nullptr); }

    QString copyPath() const
    {
        return databaseDir() + QStringLiteral("/otp_collection") + copySuffix;
    }
    static QByteArray readFile(const QString &path)
    {
        // A file that cannot be opened reads as empty, so a missing copy fails the comparison with
        // its expected bytes.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The sound file without the frames at these indexes.
    QByteArray without(std::initializer_list<int> dropped) const
    {
        QByteArray kept;
        // Stops one entry early, because the last offset is the end of the file and starts no
        // frame. without({1}) joins frames 0, 2, 3 and 4 unchanged.
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            if (std::find(dropped.begin(), dropped.end(), int(i)) == dropped.end())
                kept += sound.mid(frames[i], frames[i + 1] - frames[i]);
        return kept;
    }
    qsizetype frameLength(int index) const
    {
        return frames[size_t(index) + 1] - frames[size_t(index)];
    }

    QByteArray sound;
    std::vector<qsizetype> frames; // the start of each frame, then the end of the file
};

// One flipped bit and the keys that must survive it, in file order.
struct Flip {
    const char *name;
    int frame;
    qsizetype at; // within the frame; negative counts from its end
    std::vector<qint64> kept;
};

TEST_F(StoreRecoveryTest, ASingleFlippedBitLosesOnlyItsOwnFrame)
{
    // The flips in the length change how far the frame claims to reach, by 1, 256 or 16777216
    // bytes, so the next frame must be found without relying on it. Frame 4 is absent, since
    // damage there has no sound frame behind it and is treated as a torn tail.
    const std::vector<Flip> flips = {
        {"frame 0, lowest byte of the length", 0, 0, {1, 2, 3, 4}},
        {"frame 0, highest byte of the length", 0, 3, {1, 2, 3, 4}},
        {"frame 0, key type", 0, 4, {1, 2, 3, 4}},
        {"frame 1, second byte of the length", 1, 1, {0, 2, 3, 4}},
        {"frame 2, account name", 2, 27, {0, 1, 3, 4}},
        {"frame 3, checksum", 3, -1, {0, 1, 2, 4}},
    };
    for (const Flip &flip : flips) {
        SCOPED_TRACE(flip.name);
        // The old layer goes before its directory does. Without the removal, the copy left by the
        // previous row would push the next one to a name ending in "-2".
        layer.reset();
        QDir(databaseDir()).removeRecursively();
        restart();
        notices.clear();
        QByteArray file = sound;
        // A negative offset is added to the frame length: -1 in frame 3 gives the last byte before
        // frame 4.
        const qsizetype at = frames[size_t(flip.frame)] +
                             (flip.at < 0 ? frameLength(flip.frame) + flip.at : flip.at);
        file[at] = char(file[at] ^ 0x01);
        writeData(file);

        AccountBox &box = openBox();
        EXPECT_EQ(keysOf(box), flip.kept);
        const auto recovery = box.takeRecovery();
        ASSERT_TRUE(recovery.has_value());
        // One bad bit costs the whole frame, so the count is the frame's length and not 1.
        EXPECT_EQ(recovery->damagedBytes, quint64(frameLength(flip.frame)));
        EXPECT_EQ(recovery->recoveredAccounts, 4);
        EXPECT_EQ(recovery->damagedCopyPath, copyPath());
        EXPECT_TRUE(recovery->copyFailure.isEmpty());
        EXPECT_FALSE(box.takeRecovery().has_value()) << "handed out once";

        // The copy is the file as found, owner-only; the live file is clean.
        EXPECT_EQ(readFile(copyPath()), file);
        // The mask 0x0077 covers the group and other permission bits; none of them may be set.
        EXPECT_EQ(QFile::permissions(copyPath()) & QFileDevice::Permissions(0x0077),
                  QFileDevice::Permissions());
        EXPECT_EQ(readData(), without({flip.frame}));
        EXPECT_EQ(notices.size(), 2) << notices.join(QLatin1Char('\n')).toStdString();

        // The store takes writes, and the next open finds nothing to report.
        box.add(makeAccount(QStringLiteral("new")));
        restart();
        // Four recovered accounts and the new one.
        EXPECT_EQ(openBox().size(), 5);
        EXPECT_FALSE(openBox().takeRecovery().has_value());
    }
}

TEST_F(StoreRecoveryTest, DamageWithNoSoundFrameBehindItIsATornTailAndCutQuietly)
{
    QByteArray file = sound;
    // Frame 4 is the last, so nothing sound follows the damage. Compare the previous test, where
    // the same kind of flip leads to a copy, a recovery report and a second notice.
    file[frames[4] + 27] = char(file[frames[4] + 27] ^ 0x01);
    writeData(file);

    AccountBox &box = openBox();
    EXPECT_EQ(keysOf(box), (std::vector<qint64>{0, 1, 2, 3}));
    EXPECT_FALSE(box.takeRecovery().has_value());
    EXPECT_EQ(readData(), without({4}));
    EXPECT_FALSE(QFile::exists(copyPath()));
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(StoreRecoveryTest, SeveralDamagedRegionsAndATornTailAreAllSkipped)
{
    QByteArray file = sound;
    // Overwrites the length of frame 0 with the largest 32-bit value, far beyond the end of the
    // file.
    qToLittleEndian<quint32>(0xFFFFFFFF, file.data() + frames[0]);
    file[frames[2] + 40] = char(file[frames[2] + 40] ^ 0x80);
    // The size is passed because the bytes include zeros, which would end a plain string. Three
    // bytes are too few even for the four-byte length.
    file.append("\x7b\x00\x00", 3);
    writeData(file);

    AccountBox &box = openBox();
    EXPECT_EQ(keysOf(box), (std::vector<qint64>{1, 3, 4}));
    const auto recovery = box.takeRecovery();
    ASSERT_TRUE(recovery.has_value());
    // Once there is damage in the middle, the torn tail counts as well: two whole frames plus the
    // 3 appended bytes.
    EXPECT_EQ(recovery->damagedBytes, quint64(frameLength(0) + frameLength(2) + 3));
    EXPECT_EQ(recovery->recoveredAccounts, 3);
    EXPECT_EQ(readFile(copyPath()), file);
    EXPECT_EQ(readData(), without({0, 2}));
}

TEST_F(StoreRecoveryTest, AnExistingCopyIsNeverOverwritten)
{
    QDir().mkpath(databaseDir());
    // Takes the exact name that the fixed clock gives the next copy, before the store is opened.
    QFile earlier(copyPath());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier copy");
    earlier.close();
    QByteArray file = sound;
    file[frames[1] + 30] = 'X';
    writeData(file);

    const auto recovery = openBox().takeRecovery();
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->damagedCopyPath, copyPath() + QStringLiteral("-2"));
    EXPECT_EQ(readFile(copyPath()), QByteArray("earlier copy"));
    EXPECT_EQ(readFile(copyPath() + QStringLiteral("-2")), file);
}

TEST_F(StoreRecoveryTest, WhenTheCopyCannotBeMadeTheFileStaysAsFoundAndChangesAreRefused)
{
    // Fails one step of making the copy per round; the outcome must be the same whichever step it
    // is.
    for (const FileOp op : {FileOp::Open, FileOp::Write, FileOp::Sync, FileOp::SyncDirectory}) {
        SCOPED_TRACE(int(op));
        layer.reset();
        QDir(databaseDir()).removeRecursively();
        QByteArray file = sound;
        file[frames[1] + 30] = 'X';
        // Adds a torn tail, which would be cut quietly on its own. The comparison with the whole
        // file below shows that even this cut is held back when there is no copy.
        file.append("\x7b", 1);
        writeData(file);
        auto files = std::make_shared<FaultyFileSystem>();
        // The directory sync acts on the directory and not on the copy, so it is matched by
        // another name.
        files->failNext(op, op == FileOp::SyncDirectory ? QStringLiteral("database") : copySuffix);
        restart(files);

        AccountBox &box = openBox();
        // The sound accounts can still be read; the refusal concerns changes.
        EXPECT_EQ(keysOf(box), (std::vector<qint64>{0, 2, 3, 4}));
        const auto recovery = box.takeRecovery();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_TRUE(recovery->damagedCopyPath.isEmpty());
        EXPECT_TRUE(recovery->copyFailure.contains(QStringLiteral("Injected")))
            << recovery->copyFailure.toStdString();
        EXPECT_THROW(box.add(makeAccount(QStringLiteral("new"))), StateError);
        EXPECT_EQ(readData(), file) << "the data file is untouched";
        EXPECT_FALSE(QFile::exists(copyPath())) << "no partial copy is left";
    }
}

TEST_F(StoreRecoveryTest, AHugeZeroTailIsCutWithoutReadingIt)
{
    const qint64 zeros = qint64(64) << 20;
    writeData(sound);
    ASSERT_TRUE(QFile::resize(dataPath(), sound.size() + zeros)); // sparse: costs no disk
    auto files = std::make_shared<FaultyFileSystem>();
    restart(files);

    AccountBox &box = openBox();
    EXPECT_EQ(box.size(), 5);
    EXPECT_FALSE(box.takeRecovery().has_value());
    EXPECT_EQ(readData(), sound);
    // The file is over 64 MiB and the limit is 1 MiB, so reading through the zeros would fail
    // here.
    EXPECT_LT(files->bytesRead(), quint64(1) << 20);
}

TEST_F(StoreRecoveryTest, AZeroedBlockInTheMiddleIsSkipped)
{
    QByteArray file = sound;
    // Replaces the frame with as many zeros, so frames[2] still points to the start of frame 2 for
    // the insert below. Both steps together make one unbroken run of frameLength(1) + 100000 zero
    // bytes.
    file.replace(frames[1], frameLength(1), QByteArray(frameLength(1), '\0'));
    file.insert(frames[2], QByteArray(100000, '\0'));
    writeData(file);

    AccountBox &box = openBox();
    EXPECT_EQ(keysOf(box), (std::vector<qint64>{0, 2, 3, 4}));
    const auto recovery = box.takeRecovery();
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->damagedBytes, quint64(frameLength(1) + 100000));
    EXPECT_EQ(readData(), without({1}));
}

// The data file, cut short just before the read numbered `cutOnRead` (from
// 1) reaches it, as a running owner cutting a failed write back does while a
// reader without the lock is reading.
class FileCutWhileRead final : public File {
public:
    FileCutWhileRead(const QString &path, int cutOnRead, qint64 cutAt)
        : _path(path), _real(systemFileSystem()->openForReading(path)), _cutOnRead(cutOnRead),
          _cutAt(cutAt)
    {
    }

    quint64 size() override { return _real->size(); }
    QByteArray readAll() override { return _real->readAll(); }
    qsizetype readAt(quint64 offset, char *buffer, qsizetype length) override
    {
        // Counts before comparing, so 3 cuts the file ahead of the third call, and just once.
        // readAll() is not counted.
        if (++_reads == _cutOnRead) {
            // Shortens the file through its path and not through _real, so the open handle meets
            // the change as if another process had made it.
            EXPECT_TRUE(QFile::resize(_path, _cutAt));
        }
        return _real->readAt(offset, buffer, length);
    }
    void writeAt(quint64 offset, QByteArrayView data) override { _real->writeAt(offset, data); }
    void sync() override { _real->sync(); }
    void truncate(quint64 length) override { _real->truncate(length); }

private:
    QString _path;
    std::unique_ptr<File> _real;
    int _reads = 0;
    int _cutOnRead;
    qint64 _cutAt;
};

TEST_F(StoreRecoveryTest, AFrameCutShortAfterItsChecksumWasCheckedIsATornTail)
{
    // Longer than the reader's window, so that its contents are read again
    // after the checksum pass: the first two reads check it, the third
    // fetches the contents.
    const QByteArray big = GoldenRecord{.accountName = QByteArray(100000, 'a')}.putFrame(0);
    writeData(big + GoldenRecord().putFrame(1));
    // Byte 1000 lies inside the first frame, whose account name alone has 100000 bytes, so the cut
    // also removes the sound frame behind it.
    FileCutWhileRead file(dataPath(), 3, 1000);

    FrameReader reader(file);
    // A passed checksum is not enough: the frame is withheld because its contents can no longer be
    // read in full.
    EXPECT_FALSE(reader.next().has_value());
    ASSERT_TRUE(reader.tail().has_value());
    // The tail starts where the cut frame starts, and nothing is listed as skipped, so this counts
    // as a torn write and not as damage in the middle.
    EXPECT_EQ(reader.tail()->offset, 0u);
    EXPECT_TRUE(reader.skipped().empty());
}

} // namespace
} // namespace pendrel::test
