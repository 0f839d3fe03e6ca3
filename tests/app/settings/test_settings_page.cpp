// The settings screen: reached by the home screen's gear button; its settings
// saved through the settings store and in force at once, or refused with the
// field's or the store's message and nothing changed; and the change of the
// app password, which asks for the current one; and the security section,
// which turns the encryption of the accounts on and off through a dialog that
// asks for the app password.

#include "FakeServices.h"
#include "TestStore.h"

#include "auth/AppPassword.h"
#include "collections/OTPCollection.h"
#include "container/RNCryptor.h"
#include "main/ThemeFollower.h"
#include "routes/AppPages.h"
#include "vault/AccountVault.h"
#include "widgets/FormField.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/Navigator.h"
#include "widgets/SegmentedSelector.h"
#include "widgets/ToastQueue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

using UserValues = QList<QPair<QString, QString>>;

// Both contain letters, so toUpper() turns them into different passwords: "OLD SECRET" serves
// below as the wrong one.
const QString oldPassword = QStringLiteral("old secret");
const QString newPassword = QStringLiteral("new secret");

// Fixture for the settings screen, with fake services, a real store folder and a navigator that
// starts without a route. A test calls open(), or pushes a route itself, before it uses page() or
// the helpers built on it.
class SettingsScreen : public ::testing::Test {
protected:
    // The window has to be shown, since focus, key events and isVisible() depend on it.
    SettingsScreen()
    {
        navigator.resize(1200, 800);
        navigator.show();
    }
    // The style sheet belongs to the application and outlives the fixture, so a test that saved
    // the dark theme would otherwise hand it on to the next one.
    ~SettingsScreen() override { AppTheme::apply(*qApp, ThemeKind::Light); }

    // The settings screen over a fresh home screen.
    void open()
    {
        // The predicate matches no route, so the whole stack is replaced. Calling open() again
        // therefore builds a new page that reads the settings in force by then; widget pointers
        // taken from the earlier page must not be used after it.
        navigator.pushAndRemoveUntil(QStringLiteral("/home"),
                                     [](const QString &) { return false; });
        navigator.push(QStringLiteral("/settings"));
        QCoreApplication::processEvents();
    }

    // Whatever page is on top, which is the home screen in the gear button test.
    QWidget *page() const { return navigator.currentPage(); }
    QLineEdit *edit(const char *name) const
    {
        // Gives null for an unknown name, and the callers use the result unchecked, so the names
        // must match the page's object names.
        return page()->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    QString error(const char *name) const
    {
        return page()
            ->findChild<FormField *>(QString::fromLatin1(name) + QStringLiteral("Field"))
            ->errorText();
    }
    void type(const char *name, const QString &text)
    {
        // Goes through key events so that the field's input filter and change signals act as they
        // do for a user; setText() would not be held back by a validator. Selecting everything and
        // pressing Backspace first makes the text replace the old one, and an empty text leaves
        // the field empty.
        edit(name)->selectAll();
        QTest::keyClick(edit(name), Qt::Key_Backspace);
        QTest::keyClicks(edit(name), text);
    }
    void click(const char *button)
    {
        page()->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }
    SegmentedSelector *themeSelector() const
    {
        // Looked up anew on each call, so it follows a page rebuilt by open().
        return page()->findChild<SegmentedSelector *>(QStringLiteral("theme"));
    }
    void chooseTheme(const QString &name) { themeSelector()->segmentButton(name)->click(); }
    QString toast() const { return ToastQueue::instance().currentMessage(); }

    // Built afresh from the stored preferences and the passphrase in force, so a check tells what
    // was really stored and not what the page remembers.
    AppPassword appPassword() const
    {
        return AppPassword(*env.preferences, Services::instance().settings().authPassphrase);
    }
    QString storedPassword() const
    {
        // An empty string when no password is stored, which is what encrypted mode is expected to
        // leave behind.
        return env.preferences->values.value(AppPassword::preferenceKey);
    }
    QString encryptionState() const
    {
        return page()->findChild<QLabel *>(QStringLiteral("encryptionState"))->text();
    }
    // The dialog on show (a closed one lingers until the loop deletes it).
    ModalDialogHost *dialog() const
    {
        // Searches the whole window, as the dialog need not be a child of the page. The result is
        // null when no dialog is visible, and the tests use that to tell that it has closed.
        for (ModalDialogHost *host : navigator.window()->findChildren<ModalDialogHost *>())
            if (host->isVisible())
                return host;
        return nullptr;
    }
    QLineEdit *dialogField() const
    {
        // Needs an open dialog, since dialog() is used without a check.
        return dialog()->findChild<QLineEdit *>(QStringLiteral("promptPassword"));
    }
    // Every file of the store, each as it is on disk.
    QList<QByteArray> storeFiles() const
    {
        QList<QByteArray> files;
        const QDir folder(store.databaseDirectory());
        // The raw bytes are searched later for the secret and the password, so each file is read
        // whole and uninterpreted.
        for (const QString &name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            files << file.readAll();
        }
        return files;
    }

    // Destroyed in reverse order: the navigator with its pages first, then the store, then the
    // services.
    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
};

} // namespace

TEST_F(SettingsScreen, TheGearButtonOnTheHomeBarOpensIt)
{
    // Pushed directly instead of through open(), so that the settings route can come only from the
    // button.
    navigator.push(QStringLiteral("/home"));
    QCoreApplication::processEvents();
    auto *gear = page()->findChild<QToolButton *>(QStringLiteral("settingsButton"));
    ASSERT_TRUE(gear);
    EXPECT_EQ(gear->accessibleName(), QStringLiteral("Settings"));
    // The text is just an icon glyph, so the accessible name is what tells a screen reader the
    // button's purpose.
    EXPECT_EQ(gear->text(), icon::settings);
    EXPECT_TRUE(gear->focusPolicy() & Qt::TabFocus);

    // At the bar's right end, just before the lock button, the logo still
    // in the bar's middle.
    auto *bar = page()->findChild<QWidget *>(QStringLiteral("appBar"));
    const QRect logo = page()->findChild<QWidget *>(QStringLiteral("appBarLogo"))->geometry();
    // Halving whole numbers can lose half a pixel on either side, so a difference of 1 is
    // accepted.
    EXPECT_LE(std::abs(logo.x() + logo.width() / 2 - bar->width() / 2), 1);
    // Mapped into the bar's coordinates, because geometry() would be relative to the direct
    // parent, which may be a container inside the bar.
    const QRect at(gear->mapTo(bar, QPoint()), gear->size());
    auto *lock = page()->findChild<QWidget *>(QStringLiteral("lockButton"));
    const QRect lockAt(lock->mapTo(bar, QPoint()), lock->size());
    // QRect::right() is the last pixel inside, one less than left plus width. In a bar 1200 wide,
    // a 36 pixel button at 1148 has right() 1183, and 1200 - 1183 - 1 gives the margin of 16.
    EXPECT_EQ(bar->width() - lockAt.right() - 1, 16);
    EXPECT_GT(lockAt.left(), at.right());
    // For the same reason a difference of 12 means at most 11 free pixels between the two buttons.
    EXPECT_LE(lockAt.left() - at.right(), 12);
    EXPECT_EQ(at.size(), QSize(36, 36));
    EXPECT_EQ(lockAt.size(), at.size());
    EXPECT_FALSE(at.intersects(logo));

    gear->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.routeNames(),
              (QStringList{QStringLiteral("/home"), QStringLiteral("/settings")}));
    // Ready to be typed into; Escape goes back.
    EXPECT_EQ(QApplication::focusWidget(), edit("autoLockMinutes"));
    // Sent to the edit itself, so the field must let Escape through to the navigation instead of
    // swallowing it.
    QTest::keyClick(edit("autoLockMinutes"), Qt::Key_Escape);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
}

TEST_F(SettingsScreen, SavedSettingsAreInForceAndShownWhenOpenedAgain)
{
    // The website label has no field on the screen. Giving it a value shows later that saving
    // starts from the settings in force and does not reset what the form leaves out.
    AppSettings before;
    before.websiteLabel = QStringLiteral("example.org");
    before.clipboardClearSeconds = 45;
    Services::instance().setSettings(before);
    open();
    // Left at its default, as is the theme; 45 was set above. The fields thus show the settings in
    // force, whether default or changed.
    EXPECT_EQ(edit("autoLockMinutes")->text(), QStringLiteral("5"));
    EXPECT_EQ(edit("clipboardClearSeconds")->text(), QStringLiteral("45"));
    EXPECT_EQ(themeSelector()->value(), QStringLiteral("system"));
    EXPECT_EQ(edit("autoLockMinutes")->placeholderText(), QStringLiteral("Minutes, 0 = never"));
    EXPECT_EQ(edit("clipboardClearSeconds")->placeholderText(),
              QStringLiteral("Seconds, 0 = never"));

    // Only digits get into the fields; the bounds themselves are taken.
    type("autoLockMinutes", QStringLiteral("-1.440"));
    // The keys arrive one by one: the minus and the point are dropped and the digits remain, which
    // makes 1440, the upper bound.
    EXPECT_EQ(edit("autoLockMinutes")->text(), QStringLiteral("1440"));
    // 0 is the lower bound and means never, as the placeholder says.
    type("clipboardClearSeconds", QStringLiteral("0"));
    chooseTheme(QStringLiteral("light"));
    click("saveButton");

    EXPECT_EQ(toast(), QStringLiteral("Settings have been saved."));
    // The list compares by order as well as by content, so the three values have to be written in
    // this sequence.
    const UserValues saved{{QStringLiteral("autoLockMinutes"), QStringLiteral("1440")},
                           {QStringLiteral("clipboardClearSeconds"), QStringLiteral("0")},
                           {QStringLiteral("theme"), QStringLiteral("light")}};
    // A list of one entry: the button saved once, with all three values together.
    EXPECT_EQ(env.settingsStore->saved, QList<UserValues>{saved});
    const AppSettings &now = Services::instance().settings();
    EXPECT_EQ(now.userValues(), saved);
    EXPECT_EQ(now.websiteLabel, QStringLiteral("example.org"));
    EXPECT_EQ(now.authPassphrase, before.authPassphrase);

    // A new page, so the values below come from the saved settings and not from the widgets typed
    // into.
    open();
    EXPECT_EQ(edit("autoLockMinutes")->text(), QStringLiteral("1440"));
    EXPECT_EQ(edit("clipboardClearSeconds")->text(), QStringLiteral("0"));
    EXPECT_EQ(themeSelector()->value(), QStringLiteral("light"));
    EXPECT_TRUE(themeSelector()->segmentButton(QStringLiteral("light"))->isChecked());
}

TEST_F(SettingsScreen, ValuesOutsideTheirRangeAreRefusedAndNothingIsSaved)
{
    // 1441 and 86401 are each one past the bound. An empty field is refused too, although 0 would
    // be allowed, and the 20 digits must not wrap round into a valid number.
    const struct {
        const char *field;
        QString text;
        QString message;
    } cases[] = {
        {"autoLockMinutes", QStringLiteral("1441"),
         QStringLiteral("Enter a number from 0 to 1440")},
        {"autoLockMinutes", QString(), QStringLiteral("Enter a number from 0 to 1440")},
        {"clipboardClearSeconds", QStringLiteral("86401"),
         QStringLiteral("Enter a number from 0 to 86400")},
        // Past the range of an int.
        {"clipboardClearSeconds", QStringLiteral("99999999999999999999"),
         QStringLiteral("Enter a number from 0 to 86400")},
    };
    for (const auto &refused : cases) {
        // The parentheses make the inner sum a std::string first; two plain C strings cannot be
        // added.
        SCOPED_TRACE(refused.field + (" = " + refused.text.toStdString()));
        ToastQueue::instance().clear();
        // A fresh page for each case, so neither the text nor the message of the previous one is
        // left.
        open();
        type(refused.field, refused.text);
        // A valid change beside the bad field: it must not be saved on its own.
        chooseTheme(QStringLiteral("dark"));
        click("saveButton");
        EXPECT_EQ(error(refused.field), refused.message);
        EXPECT_EQ(toast(), QStringLiteral("Settings fields are invalid."));
        EXPECT_TRUE(env.settingsStore->saved.isEmpty());
        // Nothing was set beforehand, so the settings in force still equal the defaults.
        EXPECT_EQ(Services::instance().settings().userValues(), AppSettings().userValues());
    }
}

TEST_F(SettingsScreen, AFailedSaveIsToldAndChangesNothing)
{
    // Created before the save, so that it would react if the refused theme were put in force.
    ThemeFollower follower(*qApp);
    env.settingsStore->failure =
        QStringLiteral("The settings file could not be written: No space left on device");
    open();
    type("autoLockMinutes", QStringLiteral("1"));
    chooseTheme(QStringLiteral("dark"));
    click("saveButton");

    // The store's own text reaches the user unchanged, with the reason it gave.
    EXPECT_EQ(toast(), *env.settingsStore->failure);
    EXPECT_TRUE(ToastQueue::instance().currentKind() == ToastQueue::Kind::Error);
    // The new values may take effect only once they are stored; otherwise the running program and
    // the file would differ.
    EXPECT_EQ(Services::instance().settings().userValues(), AppSettings().userValues());
    EXPECT_EQ(follower.kind(), ThemeKind::Light);
    // What was typed stays for another try.
    EXPECT_EQ(edit("autoLockMinutes")->text(), QStringLiteral("1"));
}

TEST_F(SettingsScreen, ASavedThemeTakesEffectAtOnce)
{
    // The follower turns a change of settings into a new application style sheet; the page itself
    // is only asked to save.
    ThemeFollower follower(*qApp);
    open();
    chooseTheme(QStringLiteral("dark"));
    click("saveButton");
    EXPECT_EQ(follower.kind(), ThemeKind::Dark);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Dark));

    // Back to the system's look, which is dark by now.
    env.appearance->switchTo(true);
    // At this moment dark is right under the old choice and the new one alike, so checking here
    // would prove nothing.
    chooseTheme(QStringLiteral("system"));
    click("saveButton");
    // The switch to light decides it: a follower still fixed on the dark theme would stay dark.
    env.appearance->switchTo(false);
    EXPECT_EQ(follower.kind(), ThemeKind::Light);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Light));
}

TEST_F(SettingsScreen, EnterSubmitsTheFormItIsTypedIn)
{
    open();
    // In the password form: its own refusal, and no settings saved.
    edit("currentPassword")->setFocus();
    // The page holds two forms. Return in a password field must submit that form alone, so its
    // empty fields are refused and the settings store gets nothing.
    QTest::keyClick(edit("currentPassword"), Qt::Key_Return);
    EXPECT_EQ(toast(), QStringLiteral("Fields are required."));
    EXPECT_EQ(error("newPassword"), QStringLiteral("Password is required"));
    EXPECT_TRUE(env.settingsStore->saved.isEmpty());

    ToastQueue::instance().clear();
    // Opened again to drop the messages just raised; the last check needs the password form to
    // start without any.
    open();
    edit("clipboardClearSeconds")->setFocus();
    // The keypad's Enter is a different key code from Return, and both have to submit.
    QTest::keyClick(edit("clipboardClearSeconds"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(toast(), QStringLiteral("Settings have been saved."));
    EXPECT_EQ(env.settingsStore->saved.size(), 1);
    // Saving the settings must not make the password form check its empty fields.
    EXPECT_EQ(error("newPassword"), QString());
}

TEST_F(SettingsScreen, ThePasswordChangesOnlyWithTheCurrentOne)
{
    // set() returns an error or nothing, so nullopt means that the password was stored.
    ASSERT_EQ(appPassword().set(oldPassword), std::nullopt);
    open();
    for (const char *field : {"currentPassword", "newPassword", "confirmPassword"})
        EXPECT_EQ(edit(field)->echoMode(), QLineEdit::Password) << field;
    EXPECT_EQ(edit("currentPassword")->placeholderText(), QStringLiteral("Enter current password"));

    // Empty: every field says so, as the register form does.
    click("changePasswordButton");
    EXPECT_EQ(toast(), QStringLiteral("Fields are required."));
    for (const char *field : {"currentPassword", "newPassword", "confirmPassword"})
        EXPECT_EQ(error(field), QStringLiteral("Password is required")) << field;

    // A confirmation that differs, checked again as the new password changes.
    type("currentPassword", oldPassword);
    type("newPassword", newPassword + QLatin1Char('!'));
    type("confirmPassword", newPassword);
    // The message is there after typing, before any click: "new secret!" against "new secret".
    EXPECT_EQ(error("confirmPassword"), QStringLiteral("Password do not match."));
    ToastQueue::instance().clear();
    click("changePasswordButton");
    // The same toast as for empty fields, although each one is filled; the field's own message
    // tells the difference.
    EXPECT_EQ(toast(), QStringLiteral("Fields are required."));
    type("newPassword", newPassword);
    // Only the new password was retyped, so its change must check the confirmation again, or the
    // old message would stay.
    EXPECT_EQ(error("confirmPassword"), QString());

    // A wrong current password, as the login form tells it.
    type("currentPassword", oldPassword.toUpper());
    // Cleared so that the next message is known to come from this click and not from an earlier
    // one.
    ToastQueue::instance().clear();
    click("changePasswordButton");
    EXPECT_EQ(toast(), QStringLiteral("Password is incorrect."));
    // A refused change leaves the old password valid.
    EXPECT_TRUE(appPassword().check(oldPassword));

    type("currentPassword", oldPassword);
    ToastQueue::instance().clear();
    click("changePasswordButton");
    EXPECT_EQ(toast(), QStringLiteral("Password has been changed."));
    EXPECT_TRUE(appPassword().check(newPassword));
    // The new password replaces the old one; having both accepted would mean that it was merely
    // added.
    EXPECT_FALSE(appPassword().check(oldPassword));
    // The fields are empty again, with no message.
    for (const char *field : {"currentPassword", "newPassword", "confirmPassword"}) {
        EXPECT_EQ(edit(field)->text(), QString()) << field;
        EXPECT_EQ(error(field), QString()) << field;
    }
    // The password form has its own storage and does not go through the settings store.
    EXPECT_TRUE(env.settingsStore->saved.isEmpty());
}

TEST_F(SettingsScreen, TheSecuritySectionTurnsEncryptionOnAndOffThroughTheDialog)
{
    const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // The password and the secret as any program would look for them.
    const auto revealed = [&](const QByteArray &bytes) {
        for (const QString &text : {secret, oldPassword}) {
            // The same characters as two-byte units, as QString holds them in memory. A search for
            // UTF-8 alone would miss a copy written in that form.
            const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
                return true;
        }
        return false;
    };
    // The dialog checks what is typed against the app password, so one has to exist first.
    ASSERT_EQ(appPassword().set(oldPassword), std::nullopt);
    store.add({OTPCollection::create({.accountName = QStringLiteral("alice@example.com"),
                                      .otpValue = QStringLiteral("000000"),
                                      .secretKey = secret})});
    // The control for the search: in plain mode the secret must be found, or not finding it after
    // encryption would prove nothing.
    const QList<QByteArray> plainFiles = storeFiles();
    ASSERT_TRUE(std::any_of(plainFiles.begin(), plainFiles.end(), revealed))
        << "plain mode keeps the secret readable";
    open();
    EXPECT_EQ(page()->findChild<QLabel *>(QStringLiteral("securityCardHeading"))->text(),
              QStringLiteral("Security"));
    EXPECT_EQ(encryptionState(), QStringLiteral("Encryption is off."));

    // Reached by Tab from the form above it; Space opens the dialog, whose
    // field takes the keyboard, and Escape shuts it with nothing changed.
    auto *changeButton = page()->findChild<QPushButton *>(QStringLiteral("changePasswordButton"));
    // Focus is set on the last button of the form above, and a single Tab must then land on the
    // encryption button.
    changeButton->setFocus();
    QTest::keyClick(changeButton, Qt::Key_Tab);
    auto *turnOn = page()->findChild<QPushButton *>(QStringLiteral("turnOnEncryptionButton"));
    ASSERT_TRUE(turnOn);
    EXPECT_EQ(turnOn->text(), QStringLiteral("TURN ON ENCRYPTION"));
    // An assertion, because the Space that follows is meant for the button holding the focus.
    ASSERT_EQ(QApplication::focusWidget(), turnOn);
    QTest::keyClick(turnOn, Qt::Key_Space);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(QApplication::focusWidget(), dialogField());
    EXPECT_EQ(dialogField()->echoMode(), QLineEdit::Password);
    // Its wrapped text and all fit in the panel, with no scroll bar.
    dialog()->transition()->setCurrentTime(ModalDialogHost::transitionMilliseconds);
    QCoreApplication::processEvents();
    // Content taller than the panel would need scrolling, and a scroll bar would make it narrower
    // than the panel.
    EXPECT_LE(dialog()->content()->height(), dialog()->panel()->height());
    EXPECT_EQ(dialog()->content()->width(), dialog()->panel()->width());
    QTest::keyClick(dialogField(), Qt::Key_Escape);
    EXPECT_FALSE(dialog());
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/settings"));
    EXPECT_FALSE(store.vault().mode() == AccountVault::Mode::Vault);

    // A wrong password is refused as the login form refuses it; the dialog
    // stays for another try.
    turnOn->click();
    QTest::keyClicks(dialogField(), oldPassword.toUpper());
    QTest::keyClick(dialogField(), Qt::Key_Return);
    EXPECT_EQ(toast(), QStringLiteral("Password is incorrect."));
    // Has to be open still, since the next steps type into its field.
    ASSERT_TRUE(dialog());
    EXPECT_EQ(encryptionState(), QStringLiteral("Encryption is off."));
    EXPECT_TRUE(appPassword().check(oldPassword));

    // keyClicks() adds to what is there, so a left-over "OLD SECRET" would make the right password
    // wrong.
    dialogField()->clear();
    ToastQueue::instance().clear();
    QTest::keyClicks(dialogField(), oldPassword);
    QTest::keyClick(dialogField(), Qt::Key_Return);
    EXPECT_FALSE(dialog());
    EXPECT_EQ(toast(), QStringLiteral("Encryption is on."));
    EXPECT_EQ(encryptionState(), QStringLiteral("Encryption is on."));
    EXPECT_EQ(store.vault().mode(), AccountVault::Mode::Vault);
    // With encryption on, the preferences no longer hold an entry for the password.
    EXPECT_EQ(storedPassword(), QString());
    // Nothing on disk or in the preferences shows the secret or the password.
    for (const QByteArray &file : storeFiles())
        EXPECT_FALSE(revealed(file));
    for (const QString &value : env.preferences->values)
        EXPECT_FALSE(revealed(value.toUtf8()));

    // Turning off, where storing the password fails: nothing changes.
    auto *turnOff = page()->findChild<QPushButton *>(QStringLiteral("turnOffEncryptionButton"));
    ASSERT_TRUE(turnOff);
    EXPECT_EQ(turnOff->text(), QStringLiteral("TURN OFF ENCRYPTION"));
    // Makes a single write fail: the second attempt below succeeds without resetting it.
    env.preferences->failNextWrite =
        QStringLiteral("Could not write /config/preferences.ini: Permission denied");
    ToastQueue::instance().clear();
    turnOff->click();
    QTest::keyClicks(dialogField(), oldPassword);
    dialog()->findChild<QPushButton *>(QStringLiteral("confirmEncryptionButton"))->click();
    // The page's own sentence comes first, followed by the reason from the preferences.
    EXPECT_EQ(toast(), QStringLiteral("The app password could not be saved. Could not write "
                                      "/config/preferences.ini: Permission denied"));
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
    EXPECT_EQ(encryptionState(), QStringLiteral("Encryption is on."));
    // The accounts must stay encrypted when the password cannot be stored. Plain accounts without
    // a stored password would leave the app with nothing to check a login against.
    EXPECT_EQ(store.vault().mode(), AccountVault::Mode::Vault);
    EXPECT_EQ(storedPassword(), QString());

    ToastQueue::instance().clear();
    turnOff->click();
    QTest::keyClicks(dialogField(), oldPassword);
    // Confirmed with the button here, where turning on used Return, so both ways of submitting are
    // covered.
    dialog()->findChild<QPushButton *>(QStringLiteral("confirmEncryptionButton"))->click();
    EXPECT_EQ(toast(), QStringLiteral("Encryption is off."));
    EXPECT_EQ(encryptionState(), QStringLiteral("Encryption is off."));
    EXPECT_EQ(store.vault().mode(), AccountVault::Mode::Plain);
    // The password typed into the dialog is stored in the preferences again, so it can be checked
    // as before encryption.
    EXPECT_TRUE(appPassword().check(oldPassword));
    // Reads the store again from disk, so the account is known to have been written back in plain
    // mode. The size is asserted because front() must not be called on an empty list.
    ASSERT_EQ(store.reopen().size(), 1);
    EXPECT_EQ(store.box().values().front()->secretKey, secret);
}
