/*
 * Checks that an encrypted backup survives a write and a read, and that failures are told apart:
 * content that does not open with the password reads as std::nullopt, while a file that cannot be
 * read or is too large throws IoError. The fixture gives each test a temporary folder and helpers
 * that use plain QFile, around the code under test. The last test writes through a file layer that
 * damages data, to show that a write checks its own result and keeps the old file when the check
 * fails.
 */
#include "common/Errors.h"
#include "container/RNCryptor.h"
#include "files/BackupFile.h"
#include "io/FileSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pendrel;

namespace {

const QString password = QStringLiteral("backup password");
const QString payload =
    QStringLiteral(R"([{"secret":"JBSWY3DPEHPK3PXP","issuer":"Bänk ✓","label":"名前"}])");

// Passes everything to the real file layer, but the files it opens store
// one bit flipped: a disk or driver that corrupts data silently.
class CorruptingFileSystem final : public FileSystem {
public:
    bool exists(const QString &path) override { return real->exists(path); }
    void createDirectories(const QString &path) override { real->createDirectories(path); }
    std::unique_ptr<File> open(const QString &path, bool create, bool truncate) override
    {
        // Wraps files opened for writing, while openForReading() hands out the real file, so a
        // read-back shows what truly reached the disk.
        return std::make_unique<CorruptingFile>(real->open(path, create, truncate));
    }
    std::unique_ptr<File> openForReading(const QString &path) override
    {
        return real->openForReading(path);
    }
    void rename(const QString &from, const QString &to) override { real->rename(from, to); }
    void remove(const QString &path) override { real->remove(path); }
    void syncDirectory(const QString &path) override { real->syncDirectory(path); }
    std::unique_ptr<FileLock> lock(const QString &path) override { return real->lock(path); }

private:
    class CorruptingFile final : public File {
    public:
        explicit CorruptingFile(std::unique_ptr<File> file) : _file(std::move(file)) {}
        quint64 size() override { return _file->size(); }
        QByteArray readAll() override { return _file->readAll(); }
        qsizetype readAt(quint64 offset, char *buffer, qsizetype length) override
        {
            return _file->readAt(offset, buffer, length);
        }
        void writeAt(quint64 offset, QByteArrayView data) override
        {
            // The view is read-only, so the bytes are copied first. One bit of the middle byte
            // changes: of 100 bytes, the one at index 50. The data must hold at least one byte for
            // that index to exist.
            QByteArray damaged = data.toByteArray();
            damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
            _file->writeAt(offset, damaged);
        }
        void sync() override { _file->sync(); }
        void truncate(quint64 size) override { _file->truncate(size); }

    private:
        std::unique_ptr<File> _file;
    };

    std::shared_ptr<FileSystem> real = systemFileSystem();
};

class BackupFileTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString put(const QString &name, const QByteArray &data) const
    {
        // EXPECT rather than ASSERT, as ASSERT needs a function that returns void. The QFile
        // closes on return, so the caller finds the data in the file.
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path(name);
    }
    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        // A file that cannot be opened gives the same empty array as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(BackupFileTest, HoldsTheRawContainerAndReadsBackToThePayload)
{
    const QString file = path(QStringLiteral("pendrel_backup.txt"));
    EXPECT_FALSE(BackupFile::write(*systemFileSystem(), file, password, payload));

    const QByteArray bytes = contents(file);
    EXPECT_EQ(bytes.left(2), QByteArray("\x03\x01"));
    // Header 34 + whole blocks of the UTF-8 payload (with padding) + HMAC 32.
    const qsizetype utf8 = payload.toUtf8().size();
    // Padding adds 1 to 16 bytes, so a payload that fills its last block still gets one more: 80
    // bytes become (5 + 1) * 16 = 96. The count must come from the UTF-8 bytes, as QString::size()
    // counts UTF-16 units.
    EXPECT_EQ(bytes.size(), 34 + (utf8 / 16 + 1) * 16 + 32);
    EXPECT_EQ(BackupFile::read(*systemFileSystem(), file, password), payload);
    // decrypt() takes Base64 text, so encoding the file's bytes shows that they are the bare
    // container with nothing around it.
    EXPECT_EQ(RNCryptor::decrypt(password, QString::fromLatin1(bytes.toBase64())), payload);
}

TEST_F(BackupFileTest, WhatDoesNotOpenWithThePasswordReadsAsNone)
{
    const QString good = path(QStringLiteral("good.txt"));
    EXPECT_FALSE(BackupFile::write(*systemFileSystem(), good, password, payload));
    const QByteArray container = contents(good);
    QByteArray flipped = container;
    // Index 40 lies behind the 34-byte header, so the header stays intact and the damage is in the
    // encrypted data.
    flipped[40] = char(flipped[40] ^ 1);

    EXPECT_EQ(BackupFile::read(*systemFileSystem(), good, QStringLiteral("other password")),
              std::nullopt);
    // These files can be read but are no whole container, so the result is std::nullopt and not an
    // exception. The Base64 case starts with the letters "Aw" instead of the bytes 3 and 1: a file
    // is not decoded from text first.
    const std::pair<const char *, QByteArray> files[] = {
        {"empty", QByteArray()},
        {"text", "Just some notes\n"},
        {"image", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(200, '\0')},
        {"cut off", container.left(container.size() - 1)},
        {"header only", container.left(34)},
        {"one bit changed", flipped},
        {"base64 text of a backup", container.toBase64()},
    };
    for (const auto &[name, data] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            BackupFile::read(*systemFileSystem(), put(QString::fromLatin1(name), data), password),
            std::nullopt);
    }
}

TEST_F(BackupFileTest, UnreadableAndOversizedFilesThrow)
{
    EXPECT_THROW(
        BackupFile::read(*systemFileSystem(), path(QStringLiteral("missing.txt")), password),
        IoError);
    EXPECT_THROW(BackupFile::read(*systemFileSystem(), dir.path(), password), IoError);

    // Sparse: the size alone refuses it, nothing is read.
    QFile huge(path(QStringLiteral("huge.txt")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_TRUE(huge.resize(BackupFile::maxSize + 1));
    huge.close();
    EXPECT_THROW(BackupFile::read(*systemFileSystem(), huge.fileName(), password), IoError);
    // A device that reports no size is cut off at the limit while reading.
    if (QFile::exists(QStringLiteral("/dev/zero"))) {
        EXPECT_THROW(BackupFile::read(*systemFileSystem(), QStringLiteral("/dev/zero"), password),
                     IoError);
    }
}

TEST_F(BackupFileTest, ABackupThatDoesNotReadBackIsRefusedAndTheOldOneKept)
{
    const QString file = path(QStringLiteral("pendrel_backup.txt"));
    // A good backup has to exist first, or there would be no old file to keep.
    EXPECT_FALSE(BackupFile::write(*systemFileSystem(), file, password, QStringLiteral("[]")));
    const QByteArray old = contents(file);

    CorruptingFileSystem corrupting;
    try {
        static_cast<void>(BackupFile::write(corrupting, file, password, payload));
        // FAIL() returns from the test instead of throwing, so the handler below does not swallow
        // it.
        FAIL() << "a corrupted backup was reported as made";
    } catch (const IoError &error) {
        // The message must name the file the caller asked for.
        EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
    }
    EXPECT_EQ(contents(file), old);
    EXPECT_EQ(BackupFile::read(*systemFileSystem(), file, password), QStringLiteral("[]"));
}

} // namespace
