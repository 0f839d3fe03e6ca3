/*
 * Drives the restore screen inside a real Navigator and checks the message shown, the stored
 * secrets and the route afterwards. The fixture stacks restore on top of home, so that a
 * successful restore has a page to fall back to. A typical case writes a backup into a temporary
 * folder, queues its path as the answer of the fake file dialog, sets the password and clicks the
 * button. The toast queue is one instance shared by the whole program, so the helper that restores
 * reads the message and then empties the queue before the next round.
 */
#include "FakeServices.h"
#include "TestStore.h"

#include "files/BackupFile.h"
#include "io/FileSystem.h"
#include "pages/RestorePage.h"
#include "routes/AppPages.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Default for both backup() and restore(), so the two agree unless a test passes another one.
const QString password = QStringLiteral("backup password");
// One message covers a wrong password, a foreign file, a missing one and one that is too large;
// the screen does not tell them apart.
const QString decryptionMessage = QStringLiteral("Decryption file and password is not valid.");

// One account of a hand-made payload; `extra` goes inside the object.
QString account(const QString &secret, const QString &extra = {})
{
    // `extra` follows a finished member, so it has to bring its own leading comma; left out, it
    // puts nothing there. Tests below swap parts such as "digits":6 by text search, so the
    // spelling and spacing here must stay as they are.
    return QStringLiteral(
               R"({"secret":"%1","issuer":"","period":30,"digits":6,"type":"totp","label":"x",)"
               R"("algorithm":"sha1","generationTime":null%2})")
        .arg(secret, extra);
}

// Each test gets its own services, store, navigator and folder, with the restore screen already
// open.
class RestoreScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.resize(1200, 800);
        navigator.show();
        navigator.push(QStringLiteral("/home"));
        navigator.push(QStringLiteral("/restore"));
        QCoreApplication::processEvents();
    }

    // The cast gives null once another page is on top, as after a successful restore, so the
    // helpers built on it work only while the restore screen is showing.
    RestorePage *page() const { return qobject_cast<RestorePage *>(navigator.currentPage()); }
    QLineEdit *edit(const char *name) const
    {
        return page()->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    QString error(const char *name) const
    {
        // A field's frame is named after its edit: "backupFile" has its message in
        // "backupFileField".
        return page()
            ->findChild<FormField *>(QString::fromLatin1(name) + QStringLiteral("Field"))
            ->errorText();
    }
    QString toast() const { return ToastQueue::instance().currentMessage(); }

    QString backup(const QString &name, const QString &payload,
                   const QString &secret = password) const
    {
        const QString path = folder.filePath(name);
        // write() returns something that tests as true when it fails, hence the EXPECT_FALSE. The
        // default secret is the one restore() types.
        EXPECT_FALSE(BackupFile::write(*systemFileSystem(), path, secret, payload));
        return path;
    }
    QString plainFile(const QString &name, const QByteArray &data) const
    {
        const QString path = folder.filePath(name);
        // The file is closed, and its data flushed, when this object goes out of scope, so the
        // screen can read it in full right after the return.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // Chooses the file, types the password and presses "RESTORE"; returns
    // the message shown.
    QString restore(const QString &path, const QString &secret = password)
    {
        // A refused restore leaves the screen open and is retried on the same page; a successful
        // one has left it, so the stack is rebuilt. The predicate matches no route, so nothing
        // older is kept.
        if (navigator.currentRouteName() != QStringLiteral("/restore")) {
            navigator.pushAndRemoveUntil(QStringLiteral("/home"),
                                         [](const QString &) { return false; });
            navigator.push(QStringLiteral("/restore"));
        }
        // The answer has to be queued before the dialog is opened: with none waiting, the fake
        // dialog behaves as cancelled.
        env.dialogs->openAnswers << path;
        page()->chooseFile();
        edit("restorePassword")->setText(secret);
        page()->findChild<QPushButton *>(QStringLiteral("restoreButton"))->click();
        // Read straight after the click, without running the event loop, so the outcome must be
        // known by the time click() returns. Clearing comes second; otherwise the next round could
        // read this message again.
        const QString message = toast();
        ToastQueue::instance().clear();
        return message;
    }

    // The secrets in the order of the box, which the comparisons rely on.
    QStringList storedSecrets() const
    {
        QStringList secrets;
        for (const auto &record : store.box().values())
            secrets << record->secretKey;
        return secrets;
    }

    // Members are built in this order and destroyed in reverse: the navigator and its pages go
    // before the store and the services they use.
    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
    QTemporaryDir folder;
};

} // namespace

TEST_F(RestoreScreen, NothingChosenShowsBothMessages)
{
    page()->findChild<QPushButton *>(QStringLiteral("restoreButton"))->click();
    EXPECT_EQ(error("backupFile"), QStringLiteral("Backup file is required"));
    EXPECT_EQ(error("restorePassword"), QStringLiteral("Password is required"));
    EXPECT_EQ(toast(), QStringLiteral("Restore fields are required."));
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/restore"));
}

TEST_F(RestoreScreen, ClickingTheFileFieldPicksAFileAndCancelKeepsIt)
{
    QLineEdit *field = edit("backupFile");
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Choose file"));
    // Key events reach a read-only edit but change nothing, so a path can come only from the
    // dialog.
    QTest::keyClicks(field, QStringLiteral("typed"));
    EXPECT_EQ(field->text(), QString());

    const QString path = folder.filePath(QStringLiteral("my backup.txt"));
    // One answer for two openings: the mouse click takes it, and the icon button further down
    // finds none left, which counts as a cancel.
    env.dialogs->openAnswers << path;
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(env.dialogs->openPrompts, QStringList{QStringLiteral("File Picker")});
    // The field shows the bare file name, while the page keeps the full path for reading.
    EXPECT_EQ(field->text(), QStringLiteral("my backup.txt"));
    EXPECT_EQ(page()->chosenPath(), path);

    // A cancelled dialog keeps the earlier choice, from the icon as well.
    page()->findChild<QAbstractButton *>(QStringLiteral("chooseFileButton"))->click();
    // The second prompt proves that the icon did open the dialog, so the unchanged choice comes
    // from the cancel.
    EXPECT_EQ(env.dialogs->openPrompts.size(), 2);
    EXPECT_EQ(field->text(), QStringLiteral("my backup.txt"));
    EXPECT_EQ(page()->chosenPath(), path);
}

TEST_F(RestoreScreen, FilesThatDoNotOpenGiveTheDecryptionMessageAndChangeNothing)
{
    // A stored account to compare against; had any file been opened after all, NEW would appear
    // beside it.
    store.add({OTPCollection::create({.secretKey = QStringLiteral("STORED")})});
    const QString good = backup(QStringLiteral("good.txt"),
                                QStringLiteral("[%1]").arg(account(QStringLiteral("NEW"))));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    // The encrypted bytes as written, from which the cut-off case drops the last 16.
    const QByteArray container = goodFile.readAll();

    const std::pair<const char *, std::pair<QString, QString>> cases[] = {
        {"another password", {good, QStringLiteral("other password")}},
        {"text file", {plainFile(QStringLiteral("notes.txt"), "Just notes.\n"), password}},
        {"image",
         {plainFile(
              QStringLiteral("image.png"),
              QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000000100000001080200000090") +
                  QByteArray(100, '\x7f')),
          password}},
        {"empty file", {plainFile(QStringLiteral("empty.txt"), {}), password}},
        {"cut-off backup",
         {plainFile(QStringLiteral("cut.txt"), container.left(container.size() - 16)), password}},
        {"missing file", {folder.filePath(QStringLiteral("gone.txt")), password}},
        {"folder", {folder.path(), password}},
    };
    for (const auto &[name, input] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(restore(input.first, input.second), decryptionMessage);
        EXPECT_EQ(storedSecrets(), QStringList{QStringLiteral("STORED")});
        // The screen stays with its choice and password, ready for another try.
        EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/restore"));
        EXPECT_EQ(page()->chosenPath(), input.first);
        EXPECT_EQ(edit("restorePassword")->text(), input.second);
    }
}

TEST_F(RestoreScreen, OversizedFileIsRefusedUnread)
{
    const QString path = folder.filePath(QStringLiteral("huge.txt"));
    QFile huge(path);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over is the smallest size that must be refused.
    ASSERT_TRUE(huge.resize(BackupFile::maxSize + 1)); // sparse: takes no disk space
    huge.close();
    EXPECT_EQ(restore(path), decryptionMessage);
}

TEST_F(RestoreScreen, SecretsAreComparedExactlyIncludingEarlierElements)
{
    // Only the lower-case secret is stored. Of the four elements the upper-case one is new, the
    // lower-case one exists, the third is new and the fourth repeats the third, which makes 2
    // existing and 2 created.
    store.add({OTPCollection::create({.secretKey = QStringLiteral("jbakq3syrdoz7pza")})});
    const QString path =
        backup(QStringLiteral("b.txt"), QStringLiteral("[%1, %2, %3, %4]")
                                            .arg(account(QStringLiteral("JBSWY3DPEHPK3PXP")),
                                                 account(QStringLiteral("jbakq3syrdoz7pza")),
                                                 account(QStringLiteral("GEZDGNBVGY3TQOJQ")),
                                                 account(QStringLiteral("GEZDGNBVGY3TQOJQ"))));
    EXPECT_EQ(restore(path), QStringLiteral("2 Exists and 2 Created Accounts."));
    EXPECT_EQ(storedSecrets(),
              (QStringList{QStringLiteral("jbakq3syrdoz7pza"), QStringLiteral("JBSWY3DPEHPK3PXP"),
                           QStringLiteral("GEZDGNBVGY3TQOJQ")}));
    // Success closes the restore screen and leaves home alone on the stack.
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(ToastQueue::instance().currentKind(), std::nullopt);
}

TEST_F(RestoreScreen, AnAccountThatCannotBeReadAddsNothing)
{
    const QString good = account(QStringLiteral("GOODSECRET"));
    // Apart from the first, each payload starts with a readable account, so an empty store shows
    // that the good one was not kept either. The replace() calls must find their text in
    // account(), or the payload would stay valid.
    const std::pair<const char *, QString> payloads[] = {
        {"not an array", QStringLiteral("{\"secret\":\"A\"}")},
        {"element not an object", QStringLiteral("[%1, 42]").arg(good)},
        {"not JSON", QStringLiteral("[%1,").arg(good)},
        {"digits missing", QStringLiteral(R"([%1, {"secret":"B","type":"hotp"}])").arg(good)},
        {"digits not a number", QStringLiteral("[%1, %2]")
                                    .arg(good, account(QStringLiteral("C"))
                                                   .replace(QStringLiteral("\"digits\":6"),
                                                            QStringLiteral("\"digits\":\"six\"")))},
        {"digits overflow", QStringLiteral("[%1, %2]")
                                .arg(good, account(QStringLiteral("D"))
                                               .replace(QStringLiteral("\"digits\":6"),
                                                        QStringLiteral("\"digits\":1e300")))},
        {"digits past the generator",
         QStringLiteral("[%1, %2]")
             .arg(good,
                  account(QStringLiteral("E"))
                      .replace(QStringLiteral("\"digits\":6"), QStringLiteral("\"digits\":19")))},
        {"period of 0", QStringLiteral("[%1, %2]")
                            .arg(good, account(QStringLiteral("F"))
                                           .replace(QStringLiteral("\"period\":30"),
                                                    QStringLiteral("\"period\":0")))},
    };
    for (const auto &[name, payload] : payloads) {
        SCOPED_TRACE(name);
        const QString message = restore(backup(QStringLiteral("bad.txt"), payload));
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("The backup holds an account that cannot be read")))
            << message.toStdString();
        EXPECT_TRUE(storedSecrets().isEmpty());
        EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/restore"));
    }
}

TEST_F(RestoreScreen, AValueTheStoreCannotKeepAddsNothing)
{
    // The store keeps integers up to 2^53; the second account's counter is past it.
    const QString path =
        backup(QStringLiteral("big.txt"),
               QStringLiteral(
                   R"([%1, {"secret":"B","digits":6,"type":"hotp","counter":9007199254740993}])")
                   .arg(account(QStringLiteral("A"))));
    // The counter is 2^53 + 1. This payload can be read, so the refusal comes from storing it and
    // has its own message; the valid first account must not remain.
    const QString message = restore(path);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nothing was restored.")))
        << message.toStdString();
    EXPECT_TRUE(storedSecrets().isEmpty());
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/restore"));
}

TEST_F(RestoreScreen, HeadingAndIntroduction)
{
    auto *heading = page()->findChild<QLabel *>(QStringLiteral("restoreHeading"));
    EXPECT_TRUE(heading->isVisible());
    // Found by its exact text, leading space included.
    bool introShown = false;
    for (QLabel *label : page()->findChildren<QLabel *>())
        introShown |=
            label->text() == QStringLiteral(" Restore your data from a previously created backup.");
    EXPECT_TRUE(introShown);
    // The heading shows at the fixture's width of 1200 and gives way at 700.
    navigator.resize(700, 800);
    EXPECT_FALSE(heading->isVisible());
}
