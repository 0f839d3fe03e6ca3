// The INI file unit: what it writes reads back through QSettings unchanged,
// a merge keeps the keys it was not given, and every failed write leaves the
// old file byte for byte.

#include "FaultyFileSystem.h"

#include "common/Errors.h"
#include "files/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pendrel;
using pendrel::test::FaultyFileSystem;
using pendrel::test::FileOp;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        // The marker keeps a file that vanished apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static void put(const QString &file, const QByteArray &data)
    {
        // A failed ASSERT leaves this helper only; the calling test goes on.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    static unsigned modeOf(const QString &file)
    {
        struct stat info {};
        // 01000 lies outside the 0777 mask, so a failed stat cannot pass for a real mode in a
        // comparison.
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777
                                                                       : 01000;
    }

    QStringList entries(const QString &folder) const
    {
        // Hidden entries are listed too, so a leftover temporary file shows up even when its name
        // starts with a dot.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The value QSettings reads from the file as it is on disk now: a copy
    // under a name never read before, as QSettings may answer a path it has
    // read from its cache.
    QVariant readBack(const QString &file, const QString &key)
    {
        // The counter goes up before use, giving readback-1.ini, readback-2.ini and so on. The
        // copies stay in the test's folder, which matters to tests that list it.
        const QString copy = path(QStringLiteral("readback-%1.ini").arg(++_copies));
        put(copy, contents(file));
        return QSettings(copy, QSettings::IniFormat).value(key);
    }

    QTemporaryDir dir;
    // Shared with the IniFile objects the tests create, so a failure armed through this pointer
    // reaches a file object made later.
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();

private:
    int _copies = 0;
};

TEST_F(IniFileTest, WhatItWritesReadsBackThroughQSettingsUnchanged)
{
    // Most of these hold something the INI format or QSettings gives a meaning: quotes,
    // backslashes, a semicolon that starts a comment, a comma that splits a list, a leading @ that
    // marks a typed value, line breaks. Written without escaping, "a, b,c" would come back as a
    // list of three.
    const QStringList values = {
        QString(),
        QStringLiteral("  spaces at both ends  "),
        QStringLiteral("\"quoted\" and 'single'"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("semi;colon"),
        QStringLiteral("#hash at the start"),
        QStringLiteral("key=value"),
        QStringLiteral("a, b,c"),
        QStringLiteral("non-ASCII: é ß 中文 😀"),
        QStringLiteral("@starts with an at"),
        QStringLiteral("@ByteArray(looks typed)"),
        QStringLiteral("two\nlines\r\nand a\ttab"),
        QStringLiteral("AwEXsJvBXtQsv6oE0Uq3ryX3s2XpZ6c+/w9kPzB1fA=="),
        QStringLiteral("[not a section]"),
    };
    // Keys have their own escaping, with % as the escape character, so a key that holds % must be
    // escaped itself. "General" is also the name of the section for keys without a group, and the
    // slash in "section/key" puts that key into a section.
    const QStringList keys = {
        QStringLiteral("AUTH_PASSWORD"), QStringLiteral("with space"), QStringLiteral("a=b"),
        QStringLiteral("semi;colon"),    QStringLiteral("#hash"),      QStringLiteral("per%cent"),
        QStringLiteral("ключ"),          QStringLiteral("@at"),        QStringLiteral("General"),
        QStringLiteral("section/key"),   QStringLiteral("tab\tkey"),
    };
    // The 14 values go under value0 to value13 and the 11 keys get a text of their own, which
    // makes 25 pairs with distinct keys. The size check below depends on the keys being distinct.
    QList<QPair<QString, QString>> pairs;
    for (qsizetype i = 0; i < values.size(); ++i)
        pairs.append({QStringLiteral("value%1").arg(i), values[i]});
    for (const QString &key : keys)
        pairs.append({key, QStringLiteral("under ") + key});

    // Neither config nor config/Pendrel exists yet, so the update has to create both.
    const QString file = path(QStringLiteral("config/Pendrel/settings.ini"));
    // A write with nothing to report gives a false result; failures arrive as exceptions.
    EXPECT_FALSE(IniFile(files, file).update(pairs));

    EXPECT_EQ(modeOf(file), 0600u);
    // Checks the outer of the two new folders, so the private mode must not be limited to the
    // innermost one.
    EXPECT_EQ(modeOf(path(QStringLiteral("config"))), 0700u);
    // QSettings has not seen this path before, so it can be read directly, without a copy.
    QSettings settings(file, QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    const QMap<QString, QString> read = IniFile(files, file).read();
    // The loop below looks up known keys only; the size also catches a key that was added or lost.
    EXPECT_EQ(read.size(), pairs.size());
    for (const auto &[key, value] : pairs) {
        SCOPED_TRACE(key.toStdString() + " = " + value.toStdString());
        // Compared as QVariant, so a value that came back as a list fails even if its parts look
        // right.
        EXPECT_EQ(settings.value(key), QVariant(value));
        EXPECT_EQ(read.value(key), value);
    }
}

TEST_F(IniFileTest, UpdateKeepsEveryKeyItWasNotGiven)
{
    const QString file = path(QStringLiteral("settings.ini"));
    // The passphrase is quoted because of its comma and its trailing space, while the bare comma
    // in list makes two values. An update that parsed and rewrote these carelessly would change
    // their type or cut the space.
    put(file, "[General]\n"
              "authPassphrase=\"my phrase, kept \"\n"
              "theme=light\n"
              "list=a, b\n"
              "\n"
              "[Other]\n"
              "inner=1\n");
    ::chmod(QFile::encodeName(file).constData(), 0644);

    // One key that exists and one that is new, so both replacing and adding are covered.
    EXPECT_FALSE(IniFile(files, file)
                     .update({{QStringLiteral("theme"), QStringLiteral("dark")},
                              {QStringLiteral("autoLockMinutes"), QStringLiteral("10")}}));

    EXPECT_EQ(readBack(file, QStringLiteral("theme")), QVariant(QStringLiteral("dark")));
    EXPECT_EQ(readBack(file, QStringLiteral("autoLockMinutes")), QVariant(QStringLiteral("10")));
    EXPECT_EQ(readBack(file, QStringLiteral("authPassphrase")),
              QVariant(QStringLiteral("my phrase, kept ")));
    // A list stays a list, and a section stays a section.
    EXPECT_EQ(readBack(file, QStringLiteral("list")),
              QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(readBack(file, QStringLiteral("Other/inner")), QVariant(QStringLiteral("1")));
    // The file was opened up to 0644 before the update, so the old mode must not be carried over.
    EXPECT_EQ(modeOf(file), 0600u);
    // Neither the temporary file nor the private folder stays behind.
    EXPECT_EQ(entries(dir.path()).filter(QStringLiteral("settings")),
              QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, AFailedWriteLeavesTheOldFileByteForByte)
{
    const QString file = path(QStringLiteral("preferences.ini"));
    const QByteArray old = "[General]\nAUTH_PASSWORD=old container\nother=kept\n";
    // One pass for each step that can fail: opening, writing, syncing and renaming.
    for (const FileOp op : {FileOp::Open, FileOp::Write, FileOp::Sync, FileOp::Rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        // Puts the old content back so that damage from one pass cannot hide in the next. It goes
        // through QFile and not through the faulty layer, so it cannot use up an injected failure.
        put(file, old);
        files->failNext(op, QStringLiteral(".tmp"), 0, 5);
        try {
            static_cast<void>(
                IniFile(files, file)
                    .update({{QStringLiteral("AUTH_PASSWORD"), QStringLiteral("new container")}}));
            // ADD_FAILURE does not leave the test, so the checks on the old file still run.
            ADD_FAILURE() << "no error";
        } catch (const IoError &error) {
            // Told under the file the user knows, with the system's reason.
            EXPECT_EQ(
                error.message(),
                QStringLiteral("Could not write %1: No space left on device (injected)").arg(file));
        }
        EXPECT_EQ(contents(file), old);
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("preferences.ini")});
    }
}

TEST_F(IniFileTest, MalformedFilesAndUnusableKeysAreRefusedAndKept)
{
    const QString file = path(QStringLiteral("settings.ini"));
    // Broken in two ways: the section header is not closed, and the last line has no equals sign.
    const QByteArray malformed = "[General\ntheme=light\nno equals sign\n";
    put(file, malformed);
    EXPECT_THROW(IniFile(files, file).read(), FormatError);
    // A merge needs the old content, so update() refuses a file it cannot parse rather than
    // replace it with the new key alone.
    EXPECT_THROW(
        static_cast<void>(
            IniFile(files, file).update({{QStringLiteral("theme"), QStringLiteral("dark")}})),
        FormatError);
    EXPECT_EQ(contents(file), malformed);

    const QByteArray good = "[General]\ntheme=light\n";
    put(file, good);
    // An empty key, a backslash, and slashes that leave an empty part at the start, at the end or
    // in the middle.
    for (const QString &key : {QString(), QStringLiteral("a\\b"), QStringLiteral("/a"),
                               QStringLiteral("a/"), QStringLiteral("a//b")}) {
        SCOPED_TRACE(key.toStdString());
        // The valid theme change comes first in the same call. The file must still be unchanged,
        // so one bad key refuses the whole update.
        EXPECT_THROW(
            static_cast<void>(
                IniFile(files, file)
                    .update({{QStringLiteral("theme"), QStringLiteral("dark")}, {key, QString()}})),
            ArgumentError);
        EXPECT_EQ(contents(file), good);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, AMissingFileHoldsNothing)
{
    // The folder is missing as well. Reading gives an empty map, and the next check shows that it
    // does not create the folder.
    EXPECT_TRUE(IniFile(files, path(QStringLiteral("none/settings.ini"))).read().isEmpty());
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST_F(IniFileTest, FoldersAndFilesTheUserMayNotWriteOrReadGiveTheSystemsReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads and writes whatever the modes say";
    const QString folder = path(QStringLiteral("Pendrel"));
    const QString file = folder + QStringLiteral("/settings.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray old = "[General]\ntheme=light\n";
    put(file, old);
    ::chmod(QFile::encodeName(folder).constData(), 0500);
    // Mode 0500 lets the owner list and enter the folder but not create or rename anything in it.
    // The file itself stays writable, so the error comes from the folder.
    try {
        static_cast<void>(
            IniFile(files, file).update({{QStringLiteral("theme"), QStringLiteral("dark")}}));
        ADD_FAILURE() << "no error";
    } catch (const IoError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Could not write ") + file))
            << error.message().toStdString();
        // The first letter is left out so that the match does not depend on its case.
        EXPECT_TRUE(error.message().contains(QStringLiteral("ermission denied")))
            << error.message().toStdString();
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The folder is back at 0700, which the removal of the temporary folder needs as well.
    EXPECT_EQ(contents(file), old);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("settings.ini")});

    ::chmod(QFile::encodeName(file).constData(), 0200);
    // Mode 0200 takes away the right to read. Unlike a missing file, which reads as empty, this
    // must be an error, or existing settings would look like none.
    try {
        static_cast<void>(IniFile(files, file).read());
        ADD_FAILURE() << "no error";
    } catch (const IoError &error) {
        EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("Permission denied")))
            << error.message().toStdString();
    }
}

} // namespace
