/*
 * Walks through the start of the app: the splash screen gives way to the gate, which registers a
 * password or asks for it and then leads to the home screen. A real navigator shows the pages
 * while preferences, clock and store are test versions that each test prepares before the gate
 * opens, since the page chooses its form from what it finds there. The later tests cover stored
 * values that cannot be used, a damaged account file and accounts sealed in a vault.
 */
#include "FakeServices.h"
#include "TestStore.h"

#include "auth/AppPassword.h"
#include "collections/OTPCollection.h"
#include "container/RNCryptor.h"
#include "pages/AuthPage.h"
#include "pages/SplashPage.h"
#include "routes/AppPages.h"
#include "vault/AccountVault.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;
using pendrel::RNCryptor;

namespace {

class Gate : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.resize(1000, 700);
        navigator.show();
    }

    void openGate()
    {
        navigator.push(QStringLiteral("/auth"));
        // Lets the new page finish its layout and focus before the test types into it.
        QCoreApplication::processEvents();
    }
    // Null once another page is in front, so tests assert the route before they use the gate
    // again.
    AuthPage *gate() const { return qobject_cast<AuthPage *>(navigator.currentPage()); }
    QLineEdit *edit(const char *name) const
    {
        return gate()->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    void type(const char *name, const QString &text) { QTest::keyClicks(edit(name), text); }
    QString fieldError(const char *name) const
    {
        // The wrapping field carries the name of its line edit with Field added, as in
        // loginPasswordField.
        return gate()
            ->findChild<FormField *>(QString::fromLatin1(name) + QStringLiteral("Field"))
            ->errorText();
    }
    QString toast() const { return ToastQueue::instance().currentMessage(); }

    // Puts a password in place as an earlier run would have left it. The default passphrase is the
    // one the app itself uses, as the registration test confirms by decrypting what was saved.
    void storePassword(const QString &password,
                       const QString &passphrase = QStringLiteral("pendrel@app"))
    {
        env.preferences->values[AppPassword::preferenceKey] =
            RNCryptor::encrypt(passphrase, password);
    }
    void logIn(const QString &password)
    {
        // A refused password stays in the field, so a second attempt would otherwise be added to
        // the first.
        edit("loginPassword")->clear();
        type("loginPassword", password);
        QTest::keyClick(edit("loginPassword"), Qt::Key_Return);
    }

    // Declared before the navigator, so the services and the store outlive the pages that use
    // them.
    AppTestEnvironment env;
    TestStore store; // the home screen behind the gate lists its accounts
    Navigator navigator{AppPages::routes()};
};

} // namespace

TEST_F(Gate, SplashGivesWayToTheGateAfterOneAndAHalfSeconds)
{
    navigator.push(QStringLiteral("/"));
    env.time->advance(1499);
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/"));
    env.time->advance(1);
    // Only the gate is left in the list: it replaces the splash, so going back cannot return
    // there.
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/auth")});
}

TEST_F(Gate, SplashThatIsGoneDoesNothing)
{
    navigator.push(QStringLiteral("/"));
    navigator.replace(QStringLiteral("/home"));
    // Destroys the replaced splash before its 1500 ms are over, so the time advanced next would
    // expose a timer that outlived it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    env.time->advance(2000);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});

    // Covered by another screen without being destroyed: no navigation either.
    navigator.push(QStringLiteral("/"));
    navigator.push(QStringLiteral("/auth"));
    env.time->advance(2000);
    EXPECT_EQ(navigator.routeNames(),
              (QStringList{QStringLiteral("/home"), QStringLiteral("/"), QStringLiteral("/auth")}));
}

TEST_F(Gate, TheLoginFieldsErrorOutlineWinsOverItsFocusOutline)
{
    storePassword(QStringLiteral("right password"));
    openGate();
    navigator.activateWindow();
    // A widget has real focus only in an active window, and without focus there would be no focus
    // outline to compare.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    QLineEdit *field = edit("loginPassword");
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // The pixel one in from the left, at half height, lies on the outline.
    const auto leftEdge = [field] {
        const QImage image = field->grab().toImage();
        return image.pixelColor(1, image.height() / 2);
    };
    const QColor focused = leftEdge();
    EXPECT_GT(focused.blue(), 200) << "the primary outline while focused";

    QTest::keyClick(field, Qt::Key_Return); // empty: the field shows its error
    ASSERT_EQ(fieldError("loginPassword"), QStringLiteral("Password is required"));
    // The field must still have focus here, so that both outlines apply and the colour shows which
    // one wins.
    ASSERT_TRUE(field->hasFocus());
    const QColor erroneous = leftEdge();
    EXPECT_GT(erroneous.red(), 200);
    EXPECT_LT(erroneous.blue(), 120);
}

TEST_F(Gate, RegisterThenLogIn)
{
    openGate();
    ASSERT_TRUE(gate()->showsRegisterForm());
    EXPECT_FALSE(edit("registerPassword")->text().size());
    EXPECT_EQ(edit("registerPassword")->echoMode(), QLineEdit::Password);

    // Messages appear once a field is changed and on submit.
    type("registerConfirm", QStringLiteral("x"));
    // The password is still empty, so any text here is a mismatch. The password field itself has
    // not been touched and stays silent.
    EXPECT_EQ(fieldError("registerConfirm"), QStringLiteral("Password do not match."));
    EXPECT_EQ(fieldError("registerPassword"), QString());
    edit("registerConfirm")->selectAll();
    QTest::keyClick(edit("registerConfirm"), Qt::Key_Backspace);
    EXPECT_EQ(fieldError("registerConfirm"), QStringLiteral("Password is required"));

    gate()->findChild<QPushButton *>(QStringLiteral("setPasswordButton"))->click();
    EXPECT_EQ(fieldError("registerPassword"), QStringLiteral("Password is required"));
    EXPECT_EQ(toast(), QStringLiteral("Fields are required."));
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/auth"));

    // Spaces count: a password of one space is accepted.
    type("registerPassword", QStringLiteral(" "));
    type("registerConfirm", QStringLiteral(" "));
    gate()->findChild<QPushButton *>(QStringLiteral("setPasswordButton"))->click();
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    const QString stored = env.preferences->values.value(AppPassword::preferenceKey);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("Aw")));
    // What is kept is encrypted text and not the password. It decrypts to exactly one space, so
    // nothing was trimmed on the way.
    EXPECT_EQ(RNCryptor::decrypt(QStringLiteral("pendrel@app"), stored), QStringLiteral(" "));

    // The next start shows the login form, focused, and the password opens it.
    navigator.replace(QStringLiteral("/auth"));
    // The login form has to be laid out and given focus before that focus is checked.
    QCoreApplication::processEvents();
    ASSERT_FALSE(gate()->showsRegisterForm());
    EXPECT_TRUE(edit("loginPassword")->hasFocus());
    logIn(QStringLiteral(" "));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
}

TEST_F(Gate, APasswordThatCannotBeSavedIsToldAndKeepsTheGate)
{
    openGate();
    // Fails one write only, so the second press below can succeed with the same text.
    env.preferences->failNextWrite =
        QStringLiteral("Could not write /config/preferences.ini: Permission denied");
    type("registerPassword", QStringLiteral("pw"));
    type("registerConfirm", QStringLiteral("pw"));
    gate()->findChild<QPushButton *>(QStringLiteral("setPasswordButton"))->click();

    EXPECT_EQ(toast(), QStringLiteral("The app password could not be saved. Could not write "
                                      "/config/preferences.ini: Permission denied"));
    // An assertion, because gate() is null if the navigator has moved on.
    ASSERT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/auth")});
    EXPECT_TRUE(gate()->showsRegisterForm());
    EXPECT_FALSE(env.preferences->values.contains(AppPassword::preferenceKey));

    // The form keeps what was typed, so a second try once the cause is gone works.
    gate()->findChild<QPushButton *>(QStringLiteral("setPasswordButton"))->click();
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
}

TEST_F(Gate, ShowHideToggleRevealsTheText)
{
    openGate();
    auto *toggle = gate()->findChild<QToolButton *>(QStringLiteral("registerPasswordToggle"));
    ASSERT_TRUE(toggle);
    toggle->click();
    EXPECT_EQ(edit("registerPassword")->echoMode(), QLineEdit::Normal);
    toggle->click();
    EXPECT_EQ(edit("registerPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(Gate, RegisterHeadingOnlyAtDesktopWidth)
{
    openGate();
    auto *heading = gate()->findChild<QLabel *>(QStringLiteral("registerHeading"));
    auto *intro = gate()->findChild<QLabel *>(QStringLiteral("registerIntro"));
    EXPECT_TRUE(heading->isVisible());
    EXPECT_EQ(intro->text(), QStringLiteral(" Begin by setting a password for your account."));
    // One pixel below the width set in SetUp is enough to hide the heading, while the introduction
    // stays.
    navigator.resize(999, 700);
    EXPECT_FALSE(heading->isVisible());
    EXPECT_TRUE(intro->isVisible());
}

TEST_F(Gate, WrongPasswordsKeepTheGate)
{
    storePassword(QStringLiteral("Secret pass"));
    openGate();
    ASSERT_FALSE(gate()->showsRegisterForm());

    QTest::keyClick(edit("loginPassword"), Qt::Key_Return);
    EXPECT_EQ(toast(), QStringLiteral("Fields are required."));
    EXPECT_EQ(fieldError("loginPassword"), QStringLiteral("Password is required"));

    // These differ from the stored password in case, by an added space and by a missing end, so
    // neither a loose nor a partial comparison would pass.
    for (const QString &wrong : {QStringLiteral("secret pass"), QStringLiteral("Secret pass "),
                                 QStringLiteral("Secret")}) {
        SCOPED_TRACE(wrong.toStdString());
        ToastQueue::instance().clear();
        logIn(wrong);
        EXPECT_EQ(toast(), QStringLiteral("Password is incorrect."));
        EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/auth"));
        // The wrong text stays in the field so that the user can correct it.
        EXPECT_EQ(edit("loginPassword")->text(), wrong);
    }
    // The button is tried with the last wrong password still in the field and must refuse it just
    // as Return does.
    gate()->findChild<QToolButton *>(QStringLiteral("loginButton"))->click();
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/auth"));
}

// Taking the empty value as a password would show a login form, so the gate offers registration
// instead.
TEST_F(Gate, EmptyStoredValueMeansNoPassword)
{
    env.preferences->values[AppPassword::preferenceKey] = QString();
    openGate();
    EXPECT_TRUE(gate()->showsRegisterForm());
}

// The password typed is the one the first values were made from, so only the stored value can
// cause the refusal. A value that cannot be decrypted must neither open the gate nor bring back
// the register form, where anyone could set a new password.
TEST_F(Gate, DamagedOrForeignStoredValueNeverOpens)
{
    const QString underOtherPhrase =
        RNCryptor::encrypt(QStringLiteral("other@words"), QStringLiteral("pw"));
    const QString valid = RNCryptor::encrypt(QStringLiteral("pendrel@app"), QStringLiteral("pw"));
    QString flipped = valid;
    // Picks a letter that differs from the one already there, so the text is changed whatever the
    // encryption produced.
    flipped[40] = flipped[40] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    for (const QString &stored : {underOtherPhrase, flipped, QStringLiteral("not base64 at all!"),
                                  QStringLiteral("AwE="), QStringLiteral("BAE=")}) {
        SCOPED_TRACE(stored.toStdString());
        env.preferences->values[AppPassword::preferenceKey] = stored;
        // Builds a new page, which then works from the value just stored.
        navigator.replace(QStringLiteral("/auth"));
        ToastQueue::instance().clear();
        logIn(QStringLiteral("pw"));
        EXPECT_EQ(toast(), QStringLiteral("Password is incorrect."));
        EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/auth"));
    }
}

TEST_F(Gate, DamageSkippedInTheAccountFileIsToldOnceAfterLogin)
{
    for (const char *name : {"a", "b", "c"})
        store.add({pendrel::OTPCollection::create({.accountName = QString::fromLatin1(name),
                                                   .otpValue = QStringLiteral("000000"),
                                                   .secretKey = QStringLiteral("JBSWY3DP")})});
    const QString database = store.directory() + QStringLiteral("/database");
    QFile data(database + QStringLiteral("/otp_collection.store"));
    ASSERT_TRUE(data.open(QIODevice::ReadWrite));
    QByteArray bytes = data.readAll();
    // Each frame starts with its length as a little-endian 32-bit number. The first length is
    // therefore also the offset of the second frame: if it reads 100, the second frame starts at
    // byte 100.
    const auto secondFrame = qsizetype(qFromLittleEndian<quint32>(bytes.constData()));
    const auto secondLength = qFromLittleEndian<quint32>(bytes.constData() + secondFrame);
    // Flips one bit 20 bytes into the second frame, past its length field. The lengths stay
    // intact, so the reader can still find the third account.
    bytes[secondFrame + 20] = char(bytes[secondFrame + 20] ^ 0x01);
    data.seek(0);
    data.write(bytes);
    // Closed before reopening, so the store reads the changed bytes and not a buffered remainder
    // of the old ones.
    data.close();
    store.reopen();

    openGate();
    type("registerPassword", QStringLiteral("pw"));
    type("registerConfirm", QStringLiteral("pw"));
    gate()->findChild<QPushButton *>(QStringLiteral("setPasswordButton"))->click();
    ASSERT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    // The store keeps the original under a name that is not fixed, so it is looked up by pattern
    // for use in the message.
    const QStringList copies =
        QDir(database).entryList({QStringLiteral("otp_collection.store.damaged-*")});
    ASSERT_EQ(copies.size(), 1);
    // The loss is the whole second frame, its length field included, and two of the three accounts
    // survive.
    EXPECT_EQ(toast(), QStringLiteral("The account file was damaged: %1 bytes could not be read "
                                      "and 2 accounts were recovered. The original file was kept "
                                      "at %2.")
                           .arg(secondLength)
                           .arg(database + QLatin1Char('/') + copies.front()));
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);

    ToastQueue::instance().clear();
    // A second visit to the home screen in the same run must stay quiet about damage already
    // reported.
    navigator.replace(QStringLiteral("/home"));
    EXPECT_EQ(toast(), QString());
}

TEST_F(Gate, InVaultModeTheLoginFormOpensTheVaultAndToldWhyWhenItCannot)
{
    store.add({pendrel::OTPCollection::create({.accountName = QStringLiteral("a"),
                                               .otpValue = QStringLiteral("000000"),
                                               .secretKey = QStringLiteral("JBSWY3DP")})});
    store.vault().turnOn(QStringLiteral("pw"), [] {});
    // After reopening, the accounts are sealed until the password is given.
    store.reopen();
    // No password is stored, yet the gate asks for one rather than register one.
    openGate();
    ASSERT_FALSE(gate()->showsRegisterForm());

    logIn(QStringLiteral("PW"));
    EXPECT_EQ(toast(), QStringLiteral("Password is incorrect."));
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/auth"));
    // A wrong password must leave the accounts sealed as well as keep the gate.
    EXPECT_TRUE(store.box().isSealed());

    // A key file that is not one any more.
    QFile keyFile(store.vault().keyFilePath());
    ASSERT_TRUE(keyFile.open(QIODevice::ReadWrite));
    // Kept so that the file can be put back whole for the last login.
    const QByteArray original = keyFile.readAll();
    keyFile.seek(0);
    // Overwrites just the first four bytes, because opening for reading and writing does not cut
    // the file.
    keyFile.write("XXXX");
    keyFile.close();
    ToastQueue::instance().clear();
    logIn(QStringLiteral("pw"));
    EXPECT_TRUE(toast().startsWith(QStringLiteral("The accounts could not be opened: ")))
        << toast().toStdString();
    // Longer than the fixed beginning, so a reason follows it. A broken key file is thus told
    // apart from a wrong password.
    EXPECT_GT(toast().size(), QStringLiteral("The accounts could not be opened: ").size());
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/auth"));
    EXPECT_TRUE(store.box().isSealed());

    // Opening for writing alone empties the file first, so it ends up exactly as it was.
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(original);
    keyFile.close();
    logIn(QStringLiteral("pw"));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    // The right password opens the vault in the same step as the gate, and the account is there
    // again.
    EXPECT_EQ(store.box().size(), 1);
}
