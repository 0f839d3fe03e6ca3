/*
 * Drives the backup and restore screens as a user would, through a real Navigator, with queued
 * answers in place of file dialogs, a fake clock and real files in a temporary folder. The helpers
 * fill in the page that is on top, and the tests then look at field errors, the toast, the route
 * stack, the file and the store. A dialog answer has to be queued before the click that asks for
 * it. The toast queue is one shared instance, so the helpers empty it once they are done, and a
 * later check can't read an old message.
 */
#include "FakeServices.h"
#include "TestStore.h"

#include "files/BackupFile.h"
#include "io/FileSystem.h"
#include "pages/BackupPage.h"
#include "pages/RestorePage.h"
#include "routes/AppPages.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

const QString password = QStringLiteral("correct horse");
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

class BackupScreen : public ::testing::Test {
protected:
    // The clock is moved by the difference to the target, so it lands on exactly that moment
    // whatever time the fake started with.
    void SetUp() override
    {
        // RFC 6238's test time 2000000000 s, so restored codes are known.
        env.time->advance(2'000'000'000'000 - env.time->nowMillis());
        // Wide enough for the desktop layout, which HeadingOnlyAtDesktopWidth relies on before it
        // narrows the window.
        navigator.resize(1200, 800);
        navigator.show();
        open(QStringLiteral("/backup"));
    }

    void open(const QString &route)
    {
        // The predicate refuses every route, so the whole stack goes and /home is left alone at
        // the bottom. A page that closes itself after success therefore leaves exactly one route,
        // /home, and the tests use that to tell success from failure.
        navigator.pushAndRemoveUntil(QStringLiteral("/home"),
                                     [](const QString &) { return false; });
        navigator.push(route);
        QCoreApplication::processEvents();
    }

    // Looked up on each call because open() and a successful submit change the current page. A
    // pointer kept from before either of them may belong to a page that is gone.
    QWidget *page() const { return navigator.currentPage(); }
    QLineEdit *edit(const char *name) const
    {
        return page()->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    // Errors are read from the wrapper around the input, whose object name is the input's name
    // plus "Field": "backupPassword" is looked up as "backupPasswordField".
    QString error(const char *name) const
    {
        return page()
            ->findChild<FormField *>(QString::fromLatin1(name) + QStringLiteral("Field"))
            ->errorText();
    }
    // Replaces the text through key events, so the field sees real edits. With an empty `text` the
    // Backspace alone does the work: the field ends up empty but still counts as changed.
    void type(const char *name, const QString &text)
    {
        edit(name)->selectAll();
        QTest::keyClick(edit(name), Qt::Key_Backspace);
        QTest::keyClicks(edit(name), text);
    }
    void click(const char *button)
    {
        page()->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }
    QString toast() const { return ToastQueue::instance().currentMessage(); }
    QString file(const QString &name) const { return folder.filePath(name); }

    // Makes a backup through the screen into `path`, with `password`.
    void backUpTo(const QString &path, const QString &secret = password)
    {
        // A fresh page each time, so nothing typed for an earlier backup is left in the fields.
        open(QStringLiteral("/backup"));
        type("backupPassword", secret);
        type("backupConfirm", secret);
        // The click below runs the dialog, which takes this answer. Without a queued answer the
        // dialog counts as cancelled, as CancelledDialogChangesNothing shows.
        env.dialogs->saveAnswers << path;
        click("backupButton");
        ToastQueue::instance().clear();
    }

    // Restores `path` through the screen; returns the message shown.
    QString restoreFrom(const QString &path, const QString &secret = password)
    {
        open(QStringLiteral("/restore"));
        env.dialogs->openAnswers << path;
        // Calls the page's slot directly instead of pressing a button. The cast gives null if the
        // route did not open a RestorePage.
        qobject_cast<RestorePage *>(page())->chooseFile();
        type("restorePassword", secret);
        click("restoreButton");
        // Copied before the queue is cleared, or the caller would get an empty string.
        const QString message = toast();
        ToastQueue::instance().clear();
        return message;
    }

    // Members are destroyed in reverse order, so the pages inside the navigator go before the
    // store, and the fake services go last of all.
    AppTestEnvironment env;
    // Optional so that a test can drop the store and make a new, empty one halfway through, as if
    // restoring on another device.
    std::optional<TestStore> store{std::in_place};
    Navigator navigator{AppPages::routes()};
    QTemporaryDir folder;
};

unsigned modeOf(const QString &path)
{
    struct stat info {};
    // 01000 lies just above the 0777 mask, so a failed stat can't be mistaken for any real set of
    // permission bits.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 01000;
}

} // namespace

TEST_F(BackupScreen, FieldsAndTheirMessages)
{
    EXPECT_EQ(edit("fileName")->text(), QStringLiteral("pendrel_backup"));
    EXPECT_EQ(edit("backupPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("backupConfirm")->echoMode(), QLineEdit::Password);

    // Messages follow the typing once a field was changed.
    type("backupPassword", QStringLiteral("1234567"));
    // Seven characters are one short of the minimum; the eighth, typed next, clears the message.
    EXPECT_EQ(error("backupPassword"), QStringLiteral("Password must have at least 8 characters"));
    type("backupPassword", QStringLiteral("12345678"));
    EXPECT_EQ(error("backupPassword"), QString());
    // Four emoji are eight UTF-16 code units.
    edit("backupPassword")->clear();
    // keyClicks sends one QChar at a time and an emoji is a pair of them, so the text is inserted
    // whole.
    edit("backupPassword")->insert(QStringLiteral("😀😀😀😀"));
    EXPECT_EQ(error("backupPassword"), QString());
    edit("backupPassword")->clear();
    // Three emoji are six code units, below eight. Together with the four above this pins the
    // length to code units, not to visible characters.
    edit("backupPassword")->insert(QStringLiteral("😀😀😀"));
    EXPECT_EQ(error("backupPassword"), QStringLiteral("Password must have at least 8 characters"));

    type("backupPassword", QStringLiteral("Password"));
    // Differences in case, a trailing space and a leading space each count as a mismatch, so
    // neither field may be trimmed or case-folded before they are compared.
    for (const QString &confirm :
         {QStringLiteral("password"), QStringLiteral("Password "), QStringLiteral(" Password")}) {
        type("backupConfirm", confirm);
        EXPECT_EQ(error("backupConfirm"), QStringLiteral("Confirm password doesn't match."));
    }
    type("backupConfirm", QStringLiteral("Password"));
    EXPECT_EQ(error("backupConfirm"), QString());

    type("fileName", QString());
    EXPECT_EQ(error("fileName"), QStringLiteral("File name is required"));
    // The passwords are fine by now, so the empty file name alone has to stop the submit.
    click("backupButton");
    EXPECT_EQ(toast(), QStringLiteral("Backup fields are required."));
    // Validation comes before the dialog: with a bad field the user is never asked for a folder.
    EXPECT_TRUE(env.dialogs->savePrompts.isEmpty());
}

TEST_F(BackupScreen, SubmitShowsEveryMessage)
{
    // Nothing was typed, so these messages come from the submit itself and not from editing. The
    // file name shows no error because it starts out filled.
    click("backupButton");
    EXPECT_EQ(error("backupPassword"), QStringLiteral("Password is required"));
    EXPECT_EQ(error("backupConfirm"), QStringLiteral("Confirm password is required"));
    EXPECT_EQ(error("fileName"), QString());
    EXPECT_EQ(toast(), QStringLiteral("Backup fields are required."));
}

TEST_F(BackupScreen, CancelledDialogChangesNothing)
{
    type("fileName", QStringLiteral("my accounts"));
    type("backupPassword", password);
    type("backupConfirm", password);
    // No answer is queued, so the dialog opens, records its prompt and returns as cancelled.
    click("backupButton");

    EXPECT_EQ(env.dialogs->savePrompts,
              QStringList{QStringLiteral("Choose Backup Folder to store backup file:")});
    // The suggestion is the typed name with ".txt" added; the space in it is kept.
    EXPECT_EQ(env.dialogs->suggestedNames, QStringList{QStringLiteral("my accounts.txt")});
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/backup"));
    EXPECT_EQ(edit("fileName")->text(), QStringLiteral("my accounts"));
    EXPECT_EQ(edit("backupPassword")->text(), password);
    EXPECT_EQ(edit("backupConfirm")->text(), password);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(BackupScreen, EmptyStoreWritesAnOwnerOnlyBackupOfNoAccounts)
{
    type("backupPassword", password);
    type("backupConfirm", password);
    const QString path = file(QStringLiteral("pendrel_backup.txt"));
    env.dialogs->saveAnswers << path;
    click("backupButton");

    EXPECT_EQ(env.dialogs->suggestedNames, QStringList{QStringLiteral("pendrel_backup.txt")});
    // Reading back with the same password shows the file can be opened, and an empty store gives
    // an empty JSON array and not an empty file.
    EXPECT_EQ(BackupFile::read(*systemFileSystem(), path, password), QStringLiteral("[]"));
    // Read and write for the owner, nothing for group or others. modeOf masks off the file type
    // bits, so the comparison is with the permissions alone.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(toast(), QStringLiteral("Backup file has been created."));
}

TEST_F(BackupScreen, ReplacesTheFileTheDialogConfirmed)
{
    const QString path = file(QStringLiteral("old.txt"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Long old content, so a write that left part of it behind could not read back as a clean
    // "[]".
    old.write(QByteArray(5000, 'x'));
    old.close();

    backUpTo(path);
    EXPECT_EQ(BackupFile::read(*systemFileSystem(), path, password), QStringLiteral("[]"));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
}

TEST_F(BackupScreen, AFileThatCannotBeWrittenKeepsTheScreen)
{
    // A plain file stands where a folder is needed. The system refuses that path for every user,
    // root included, which a read-only folder would not guarantee.
    const QString notAFolder = file(QStringLiteral("plain"));
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    type("backupPassword", password);
    type("backupConfirm", password);
    env.dialogs->saveAnswers << notAFolder + QStringLiteral("/pendrel_backup.txt");
    click("backupButton");

    EXPECT_TRUE(toast().startsWith(QStringLiteral("Backup file could not be created.")))
        << toast().toStdString();
    // The system's own reason has to reach the user along with the general message.
    EXPECT_TRUE(toast().contains(QStringLiteral("Not a directory"))) << toast().toStdString();
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/backup"));
    // After a failure the typed password is still there, so the user can try again with another
    // folder.
    EXPECT_EQ(edit("backupPassword")->text(), password);
}

TEST_F(BackupScreen, HeadingOnlyAtDesktopWidth)
{
    // The pointer is used again after the resize, so the label has to be hidden and not rebuilt
    // when the width changes.
    auto *heading = page()->findChild<QLabel *>(QStringLiteral("backupHeading"));
    EXPECT_TRUE(heading->isVisible());
    navigator.resize(800, 800);
    EXPECT_FALSE(heading->isVisible());
}

TEST_F(BackupScreen, RoundTripIntoAnotherStoreKeepsEveryField)
{
    // The first record's time ends in 123 ms, so a backup that rounded to whole seconds would fail
    // the comparison.
    const auto at = [](qint64 millis) { return DateTime::localFromMillis(millis); };
    // The three records cover different risks: an inactive TOTP with a stale code, an HOTP with a
    // counter and a stray period of 45, and a text with quotes, a backslash and a line break that
    // need escaping.
    store->add({
        OTPCollection::create({.accountName = QStringLiteral("名前 user"),
                               .otpValue = QStringLiteral("111111"),
                               .secretKey = rfcSecret,
                               .issuerName = QStringLiteral("Bänk ✓"),
                               .isActive = false,
                               .createdAt = at(1'600'000'000'123)}),
        OTPCollection::create({.otpType = QStringLiteral("hotp"),
                               .accountName = QStringLiteral("counter"),
                               .periodSeconds = 45,
                               .currentCounter = 5,
                               .otpLength = 6,
                               .secretKey = rfcSecret.toLower(),
                               .createdAt = at(1'650'000'000'000)}),
        OTPCollection::create({.accountName = QStringLiteral("emoji 😀"),
                               .periodSeconds = 60,
                               .otpLength = 8,
                               .secretKey = QStringLiteral("not base32 \"quoted\" \\ text"),
                               .algorithm = QStringLiteral("SHA512"),
                               .issuerName = QStringLiteral("Ex\u00e4mple\nline")}),
    });
    const QString path = file(QStringLiteral("pendrel_backup.txt"));
    backUpTo(path);

    // With the old store gone and a new empty one in place, the accounts below can only have come
    // from the file.
    store.reset();
    store.emplace();
    EXPECT_EQ(restoreFrom(path), QStringLiteral("0 Exists and 3 Created Accounts."));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});

    const auto restored = store->box().values();
    ASSERT_EQ(restored.size(), 3u);
    // The indexes below rely on the restore keeping the order in which the records were added.
    const OTPCollection &totp = *restored[0];
    EXPECT_EQ(totp.otpType, QStringLiteral("totp"));
    EXPECT_EQ(totp.accountName, QStringLiteral("名前 user"));
    EXPECT_EQ(totp.issuerName, QStringLiteral("Bänk ✓"));
    EXPECT_EQ(totp.secretKey, rfcSecret);
    EXPECT_EQ(totp.periodSeconds, 30);
    EXPECT_EQ(totp.currentCounter, 0);
    EXPECT_EQ(totp.otpLength, 6);
    EXPECT_EQ(totp.algorithm, QStringLiteral("SHA1"));
    // The source record was inactive; a restored account starts out active with its code on show.
    EXPECT_TRUE(totp.isActive);
    EXPECT_EQ(totp.createdAt, at(1'600'000'000'123));
    // RFC 6238 lists 69279037 for SHA-1 at this time, and a six-digit code keeps the last six.
    EXPECT_EQ(totp.otpValue, QStringLiteral("279037")); // fresh, not the stored 111111

    const OTPCollection &hotp = *restored[1];
    EXPECT_EQ(hotp.otpType, QStringLiteral("hotp"));
    // The secret comes back in the lower case it was stored in, not normalised.
    EXPECT_EQ(hotp.secretKey, rfcSecret.toLower());
    EXPECT_EQ(hotp.currentCounter, 5);
    EXPECT_EQ(hotp.periodSeconds, 0); // a counter-based backup has no period
    EXPECT_EQ(hotp.issuerName, QString());
    EXPECT_EQ(hotp.createdAt, at(1'650'000'000'000));

    const OTPCollection &text = *restored[2];
    EXPECT_EQ(text.accountName, QStringLiteral("emoji 😀"));
    EXPECT_EQ(text.issuerName, QStringLiteral("Ex\u00e4mple\nline"));
    EXPECT_EQ(text.secretKey, QStringLiteral("not base32 \"quoted\" \\ text"));
    EXPECT_EQ(text.periodSeconds, 60);
    EXPECT_EQ(text.otpLength, 8);
    EXPECT_EQ(text.algorithm, QStringLiteral("SHA512"));
    // No creation time in the source: the restore's moment.
    EXPECT_EQ(text.createdAt, DateTime::localFromMillis(2'000'000'000'000));
    // A secret that is not base32 text still gets a code, as long as otpLength asks for.
    EXPECT_EQ(text.otpValue.size(), 8);

    // The same file again adds nothing.
    EXPECT_EQ(restoreFrom(path), QStringLiteral("3 Exists and 0 Created Accounts."));
    EXPECT_EQ(store->box().size(), 3);
}

TEST_F(BackupScreen, TwoBackupsOfOneStoreDifferAndBothRestore)
{
    store->add(
        {OTPCollection::create({.accountName = QStringLiteral("a"), .secretKey = rfcSecret})});
    const QString first = file(QStringLiteral("first.txt"));
    const QString second = file(QStringLiteral("second.txt"));
    backUpTo(first);
    backUpTo(second);
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Both files hold the same account under the same password at the same fake time, so equal
    // bytes would mean that nothing fresh goes into each backup.
    EXPECT_NE(a.readAll(), b.readAll());

    for (const QString &path : {first, second}) {
        // Each file gets its own empty store; otherwise the second restore would count the account
        // as existing.
        store.reset();
        store.emplace();
        EXPECT_EQ(restoreFrom(path), QStringLiteral("0 Exists and 1 Created Accounts."));
        ASSERT_EQ(store->box().size(), 1);
        EXPECT_EQ(store->box().values().front()->secretKey, rfcSecret);
    }
}

TEST_F(BackupScreen, EmptyBackupRestoresToNothing)
{
    const QString path = file(QStringLiteral("empty.txt"));
    backUpTo(path);
    // Zero accounts is a success and not an error: the counts are shown and the page closes.
    EXPECT_EQ(restoreFrom(path), QStringLiteral("0 Exists and 0 Created Accounts."));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(store->box().size(), 0);
}
