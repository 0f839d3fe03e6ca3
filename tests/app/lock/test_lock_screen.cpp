// Locking the running app: by Ctrl+L, the lock button, idling and the
// desktop's lock; what is left afterwards (the login form alone, no home
// screen, no account dialog, no code of ours on the clipboard); locks that
// come while a dialog runs its own event loop; logging in again; and in
// vault mode, no account left in memory once locked.

#include "FakeServices.h"
#include "TestStore.h"

#include "auth/AppPassword.h"
#include "collections/OTPCollection.h"
#include "components/OTPCollectionComponent.h"
#include "container/RNCryptor.h"
#include "main/LockScreen.h"
#include "main/PendrelApp.h"
#include "pages/AuthPage.h"
#include "pages/HomePage.h"
#include "store/Collection.h"
#include "vault/AccountVault.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"
#include "widgets/VirtualCardGrid.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

const QString password = QStringLiteral("correct horse");
constexpr qint64 minute = 60'000;

// Lets the event loop run until the condition holds, for at most a second.
bool eventually(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 1000);
}

class Lock : public ::testing::Test {
protected:
    Lock()
    {
        env.preferences->values[AppPassword::preferenceKey] =
            RNCryptor::encrypt(QStringLiteral("pendrel@app"), password);
        store.add({OTPCollection::create({.accountName = QStringLiteral("alice@example.com"),
                                          .otpValue = QStringLiteral("123456"),
                                          .secretKey = QStringLiteral("JBSWY3DP"),
                                          .issuerName = QStringLiteral("Issuer")})});
        root.resize(1200, 800);
        root.show();
        root.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    }

    Navigator &navigator() const { return *root.navigator(); }
    QStringList routes() const { return navigator().routeNames(); }
    HomePage *home() const { return qobject_cast<HomePage *>(navigator().currentPage()); }
    AuthPage *gate() const { return qobject_cast<AuthPage *>(navigator().currentPage()); }
    QWidget *card() const { return root.findChild<OTPCollectionComponent *>(); }

    // Past the splash screen to the login form.
    void toGate()
    {
        env.time->advance(2000);
        QCoreApplication::processEvents();
        ASSERT_TRUE(gate());
        ASSERT_FALSE(gate()->showsRegisterForm());
    }
    void logIn()
    {
        auto *field = gate()->findChild<QLineEdit *>(QStringLiteral("loginPassword"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_EQ(routes(), QStringList{QStringLiteral("/home")});
        QCoreApplication::processEvents();
        ASSERT_TRUE(card());
    }
    void toHome()
    {
        toGate();
        logIn();
    }
    void pressLockKey()
    {
        QTest::keyClick(root.focusWidget() ? root.focusWidget() : &root, Qt::Key_L,
                        Qt::ControlModifier);
    }

    // The lock is over: the login form alone, and nothing of the home screen left.
    void expectLocked(const QPointer<QWidget> &page, const QPointer<QWidget> &cardWidget)
    {
        EXPECT_TRUE(eventually([&] { return page.isNull(); }));
        EXPECT_TRUE(eventually([&] { return cardWidget.isNull(); }));
        EXPECT_TRUE(eventually([&] { return root.findChildren<HomePage *>().isEmpty(); }));
        EXPECT_TRUE(
            eventually([&] { return root.findChildren<OTPCollectionComponent *>().isEmpty(); }));
        EXPECT_TRUE(eventually([&] { return root.findChildren<ModalDialogHost *>().isEmpty(); }));
        EXPECT_EQ(routes(), QStringList{QStringLiteral("/auth")});
        ASSERT_TRUE(gate());
        EXPECT_FALSE(gate()->showsRegisterForm());
        EXPECT_EQ(ToastQueue::instance().currentMessage(), QString());
    }

    AppTestEnvironment env;
    TestStore store;
    PendrelApp root;
};

} // namespace

TEST_F(Lock, TheKeyAndTheButtonLockAndTheRightPasswordOpensHomeAgain)
{
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Ctrl+L" : "lock button");
        if (byKey)
            toHome();
        QPointer<QWidget> page = home();
        QPointer<QWidget> cardWidget = card();
        if (byKey) {
            // From a text field too, which takes most keys for itself.
            home()->searchField()->setFocus();
            pressLockKey();
        } else {
            auto *button = page->findChild<QToolButton *>(QStringLiteral("lockButton"));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->accessibleName(), QStringLiteral("Lock"));
            button->click();
        }
        expectLocked(page, cardWidget);
        // The store stays open while locked.
        EXPECT_NO_THROW(Collection::otpStorageTable());
        logIn();
        EXPECT_NE(home(), page.data());
    }
}

TEST_F(Lock, ACodeOfOursLeavesTheClipboardAndACopyOfTheUsersStays)
{
    toHome();
    Services::instance().clipboardGuard().copySecret(QStringLiteral("123456"));
    pressLockKey();
    EXPECT_TRUE(eventually([&] { return routes() == QStringList{QStringLiteral("/auth")}; }));
    EXPECT_EQ(env.clipboard->current, QString());

    logIn();
    Services::instance().clipboardGuard().copySecret(QStringLiteral("654321"));
    env.clipboard->userCopies(QStringLiteral("the user's text"));
    pressLockKey();
    EXPECT_TRUE(eventually([&] { return routes() == QStringList{QStringLiteral("/auth")}; }));
    EXPECT_EQ(env.clipboard->current, QStringLiteral("the user's text"));
}

TEST_F(Lock, NothingHappensBeforeAnyoneIsPastTheGate)
{
    const auto tryAll = [this] {
        pressLockKey();
        env.sessionEvents->lockSession();
        env.time->advance(60 * minute);
        QTest::qWait(1);
    };
    tryAll(); // splash screen: its own delay moves on to the gate
    ASSERT_EQ(routes(), QStringList{QStringLiteral("/auth")});
    QPointer<QWidget> loginForm = gate();
    tryAll();
    EXPECT_EQ(navigator().currentPage(), loginForm.data()) << "the same form, not a new one";

    // The register form, with no password stored yet.
    env.preferences->values.remove(AppPassword::preferenceKey);
    navigator().replace(QStringLiteral("/auth"));
    ASSERT_TRUE(gate()->showsRegisterForm());
    QPointer<QWidget> registerForm = gate();
    tryAll();
    EXPECT_EQ(navigator().currentPage(), registerForm.data());
}

TEST_F(Lock, IdleMinutesWithoutInputInTheWindowLock)
{
    toHome();
    QPointer<QWidget> page = home();
    env.time->advance(4 * minute);
    QTest::mouseMove(page->window(), QPoint(300, 300));
    env.time->advance(4 * minute);
    EXPECT_EQ(routes(), QStringList{QStringLiteral("/home")}) << "the move put it off";
    QWidget other; // a window that is not Pendrel's: its input does not count
    other.show();
    QTest::keyClick(&other, Qt::Key_A);
    env.time->advance(1 * minute);
    expectLocked(page, nullptr);

    // After a lock idling counts from the login; a key in the window puts it off.
    env.time->advance(30 * minute);
    logIn();
    env.time->advance(4 * minute);
    QTest::keyClick(home()->searchField(), Qt::Key_A);
    env.time->advance(4 * minute);
    EXPECT_EQ(routes(), QStringList{QStringLiteral("/home")});
    env.time->advance(1 * minute);
    EXPECT_TRUE(eventually([&] { return routes() == QStringList{QStringLiteral("/auth")}; }));
}

TEST_F(Lock, TheDesktopsLockLocksEvenOverTheAccountDialog)
{
    toHome();
    QPointer<QWidget> page = home();
    QPointer<QWidget> cardWidget = card();
    cardWidget->findChild<QToolButton *>(QStringLiteral("editButton"))->click();
    ASSERT_TRUE(root.findChild<ModalDialogHost *>());
    env.sessionEvents->lockSession();
    expectLocked(page, cardWidget);
}

TEST_F(Lock, ALockWhileADialogRunsItsOwnLoopEndsAtTheGateOnceTheDialogHasReturned)
{
    // A message box, a menu and a bare loop, each run on the home screen as
    // a screen's method would; the lock comes from inside their loops.
    const std::function<void(QWidget *)> openers[] = {
        [](QWidget *page) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Pendrel"),
                            QStringLiteral("Go on?"), QMessageBox::Yes | QMessageBox::No, page);
            EXPECT_NE(box.exec(), QMessageBox::Yes);
        },
        [](QWidget *page) {
            QMenu menu(page);
            menu.addAction(QStringLiteral("Copy"));
            EXPECT_EQ(menu.exec(page->mapToGlobal(QPoint(100, 100))), nullptr);
        },
        // A loop that is no dialog's, which the lock cannot end: it waits.
        [](QWidget *) {
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        },
    };
    toHome();
    for (const auto &openAndWait : openers) {
        QPointer<QWidget> page = home();
        QPointer<QWidget> cardWidget = card();
        QTimer::singleShot(0, &root, [this] { env.sessionEvents->lockSession(); });
        openAndWait(page);
        // Back from exec(): the screen that opened the dialog is still whole.
        EXPECT_FALSE(page.isNull());
        // A lock that found itself inside the dialog's loop looks again later.
        env.time->advance(LockScreen::retryMilliseconds);
        expectLocked(page, cardWidget);
        logIn();
    }
}

TEST_F(Lock, ALockWhileTheSaveDialogIsOpenLetsTheBackupScreenFinishFirst)
{
    toHome();
    QPointer<QWidget> page = home();
    navigator().push(QStringLiteral("/backup"));
    QPointer<QWidget> backup = navigator().currentPage();
    for (const char *name : {"backupPassword", "backupConfirm"})
        QTest::keyClicks(backup->findChild<QLineEdit *>(QLatin1String(name)), password);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("backup.txt"));
    env.dialogs->saveAnswers << path;
    // The desktop locks while the dialog is up; the user had chosen the file.
    env.dialogs->whileOpen = [this] { env.sessionEvents->lockSession(); };
    backup->findChild<QPushButton *>(QStringLiteral("backupButton"))->click();

    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(eventually([&] { return backup.isNull(); }));
    expectLocked(page, nullptr);
}

TEST_F(Lock, InVaultModeTheLockTakesEveryAccountOutOfMemoryAndTheLoginBringsThemBack)
{
    store.vault().turnOn(password, [this] {
        ASSERT_EQ(env.preferences->setString(AppPassword::preferenceKey, QString()), std::nullopt);
    });
    store.reopen();
    toHome();
    ASSERT_FALSE(store.box().isSealed());
    const std::weak_ptr<OTPCollection> record = store.box().values().front();
    // The account dialog holds the record too, and its code is copied.
    QPointer<QWidget> page = home();
    QPointer<QWidget> cardWidget = card();
    cardWidget->findChild<QToolButton *>(QStringLiteral("editButton"))->click();
    ASSERT_TRUE(root.findChild<ModalDialogHost *>());
    Services::instance().clipboardGuard().copySecret(QStringLiteral("123456"));
    // The screens go first: the store is never sealed under them.
    std::optional<bool> sealedUnderHome;
    QObject::connect(page, &QObject::destroyed, [&] { sealedUnderHome = store.box().isSealed(); });

    pressLockKey();
    expectLocked(page, cardWidget);
    EXPECT_EQ(sealedUnderHome, false);
    EXPECT_TRUE(store.vault().isLocked());
    EXPECT_TRUE(store.box().isSealed());
    EXPECT_EQ(store.box().size(), 0);
    EXPECT_TRUE(record.expired()) << "something still holds the account";
    EXPECT_EQ(env.clipboard->current, QString());

    logIn();
    EXPECT_FALSE(store.box().isSealed());
    EXPECT_EQ(store.box().size(), 1);
}
