/*
 * Checks that writeFileAtomically puts the whole new content under the target's name or leaves the
 * old file as it was. The tests write into a temporary folder, mostly through a file layer that
 * logs its steps and fails a chosen one; the last test uses the real system. An IoError means that
 * the target was not replaced, while a returned text is only a warning about a write that took
 * place.
 */
#include "FaultyFileSystem.h"

#include "common/Errors.h"
#include "files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pendrel;
using pendrel::test::FaultyFileSystem;
using pendrel::test::FileOp;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        // The marker tells a file that cannot be opened from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static void put(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        // ASSERT_TRUE returns from put alone, so the calling test would go on. Leaving put closes
        // the file, which flushes the data before the test looks at it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    static unsigned modeOf(const QString &file)
    {
        struct stat info {};
        // 01000 lies outside the 0777 mask, so a failed stat can match no expected mode.
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777
                                                                       : 01000;
    }

    // Every name in the folder, hidden ones included.
    QStringList entries(const QString &folder) const
    {
        // Lists files only; subfolders do not appear.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir dir;
    // gtest builds a new fixture for each test, so no log line or planned failure carries over.
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
};

TEST_F(AtomicFileTest, WritesOwnerOnlyThroughSyncRenameAndFolderSync)
{
    // Neither folder exists yet, so the write has to create both.
    const QString target = path(QStringLiteral("new/folder/backup.txt"));
    EXPECT_FALSE(writeFileAtomically(*files, target, "container bytes"));

    EXPECT_EQ(contents(target), QByteArray("container bytes"));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(modeOf(path(QStringLiteral("new"))), 0700u);
    EXPECT_EQ(entries(path(QStringLiteral("new/folder"))),
              QStringList{QStringLiteral("backup.txt")});

    // The data is on disk before it takes the target's name, and the name
    // is on disk before the write counts as done.
    QStringList steps;
    // The first word of a log line is the operation; the rest names its files.
    for (const QString &line : files->log())
        steps << line.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(steps,
              (QStringList{QStringLiteral("open"), QStringLiteral("write"), QStringLiteral("sync"),
                           QStringLiteral("rename"), QStringLiteral("syncdir")}));
    // Entry 3 is the rename, from the temporary name to the target's.
    EXPECT_TRUE(files->log().at(3).endsWith(QStringLiteral(".tmp backup.txt")));
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileWhole)
{
    const QString target = path(QStringLiteral("backup.txt"));
    // Longer than the new content, so overwriting in place without truncating would leave a tail
    // of x. The looser mode 0644 set below must not survive either.
    put(target, QByteArray(1000, 'x'));
    ::chmod(QFile::encodeName(target).constData(), 0644);

    EXPECT_FALSE(writeFileAtomically(*files, target, "short"));

    EXPECT_EQ(contents(target), QByteArray("short"));
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST_F(AtomicFileTest, FailureBeforeTheRenameKeepsTheOldFileAndLeavesNoTemporary)
{
    struct Case {
        const char *name;
        FileOp op;
        qsizetype tornBytes;
    };
    const Case cases[] = {
        {"open", FileOp::Open, 0},
        {"torn write (disk full)", FileOp::Write, 3},
        {"sync", FileOp::Sync, 0},
        {"rename", FileOp::Rename, 0},
    };
    const QString target = path(QStringLiteral("backup.txt"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from the old content again, so one case cannot hide behind another.
        put(target, "old backup");
        files->failNext(c.op, QStringLiteral(".tmp"), 0, c.tornBytes);
        EXPECT_THROW(writeFileAtomically(*files, target, "new backup"), IoError);
        EXPECT_EQ(contents(target), QByteArray("old backup"));
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("backup.txt")});
    }

    // Without an old file, nothing is left at all.
    QFile::remove(target);
    files->failNext(FileOp::Sync, QStringLiteral(".tmp"));
    EXPECT_THROW(writeFileAtomically(*files, target, "new backup"), IoError);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST_F(AtomicFileTest, ACheckThatThrowsAbandonsTheWrite)
{
    const QString target = path(QStringLiteral("backup.txt"));
    put(target, "old backup");
    QByteArray seen;
    // The check receives the path of a file that already holds the new bytes, while the target
    // still has the old ones afterwards: it runs before the rename, and its exception reaches the
    // caller.
    EXPECT_THROW(writeFileAtomically(*files, target, "new backup",
                                     [&](const QString &written) {
                                         seen = contents(written);
                                         throw IoError(QStringLiteral("does not read back"));
                                     }),
                 IoError);
    EXPECT_EQ(seen, QByteArray("new backup"));
    EXPECT_EQ(contents(target), QByteArray("old backup"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("backup.txt")});
}

TEST_F(AtomicFileTest, AFailedFolderSyncAfterTheRenameIsAWarningNotAFailure)
{
    const QString target = path(QStringLiteral("backup.txt"));
    put(target, "old backup");
    files->failNext(FileOp::SyncDirectory, QString());
    const std::optional<QString> warning = writeFileAtomically(*files, target, "new backup");
    // The rename had happened: the new file is whole, only its durability is unknown.
    ASSERT_TRUE(warning.has_value());
    EXPECT_FALSE(warning->isEmpty());
    EXPECT_EQ(contents(target), QByteArray("new backup"));
    // The planned failure struck once, so the next write gives no warning.
    EXPECT_FALSE(writeFileAtomically(*files, target, "newer backup"));
}

TEST_F(AtomicFileTest, RealErrorsNameThePathAndTheReason)
{
    // A plain file where a folder should be.
    const QString notAFolder = path(QStringLiteral("plain"));
    put(notAFolder, "x");
    try {
        // The cast drops the returned warning on purpose, as only the exception matters here.
        static_cast<void>(writeFileAtomically(*systemFileSystem(),
                                              notAFolder + QStringLiteral("/backup.txt"), "data"));
        FAIL() << "no error";
    } catch (const IoError &error) {
        EXPECT_TRUE(error.message().contains(notAFolder)) << error.message().toStdString();
        // This is the system's text for ENOTDIR.
        EXPECT_TRUE(error.message().contains(QStringLiteral("Not a directory")))
            << error.message().toStdString();
    }

    // A folder in place of the file is not replaced, and nothing is left beside it.
    const QString folder = path(QStringLiteral("taken"));
    // The inner folder shows afterwards that the folder's content is untouched.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    EXPECT_THROW(writeFileAtomically(*systemFileSystem(), folder, "data"), IoError);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inner")).isDir());
    // "plain" comes from the first half of the test; "taken" is a folder and so not listed.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("plain")});
}

} // namespace
