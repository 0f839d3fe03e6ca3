/*
 * Runs the app's start-up against fake services and a temporary data folder, then checks what it
 * leaves behind: the window's limits, the open store, the vault's mode, the style sheet. Start-up
 * takes hold of the store first, and readAccounts() reads the records in a second step, so a
 * locked store and a damaged one fail at different points. The cases differ mainly in what they
 * put in place before start(): files of an earlier run, preferences, settings, a held lock or a
 * blocked folder.
 */
#include "FakeServices.h"
#include "StoreTestSupport.h"

#include "common/Errors.h"
#include "container/RNCryptor.h"
#include "main/AppMain.h"
#include "main/PendrelApp.h"
#include "store/Collection.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "stores/AppVault.h"
#include "themes/AppTheme.h"
#include "vault/AccountVault.h"
#include "widgets/Navigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Members are destroyed in reverse order: the container with the widgets in it goes first, then
// the folder, and the fake services last, so widgets can still reach the services while they are
// torn down.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment registers no directory provider, because the path comes from this
        // fixture's own folder. It has to be in place before start(), which puts the database
        // beneath it.
        Services::instance().registerDirectories(std::make_unique<FakeDirectories>(folder.path()));
        pendrel::StoreLayer::instance().setNoticeSink([](const QString &) {});
    }
    void TearDown() override
    {
        // The store layer and the vault are process-wide, so they would carry over into the next
        // case. TearDown runs before the members are destroyed, so the store is closed while its
        // folder still exists.
        pendrel::StoreLayer::instance().close(QStringLiteral("otp_collection"));
        AppVault::uninstall();
        pendrel::StoreLayer::instance().setNoticeSink(nullptr);
    }

    PendrelApp *start() { return pendrel::app::main(*qApp, &container); }

    AppTestEnvironment env;
    QTemporaryDir folder;
    QWidget container;
};

} // namespace

TEST_F(Startup, RunsItsStepsAndShowsTheSplash)
{
    env.preferences->values[QStringLiteral("AUTH_PASSWORD")] = QStringLiteral("x");
    // Start-up prints to standard output. GoogleTest allows one capture at a time, so each capture
    // is ended before the next begins.
    testing::internal::CaptureStdout();
    PendrelApp *root = start();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(env.window->title, QStringLiteral("Pendrel"));
    EXPECT_EQ(env.window->minimumSize, QSize(900, 700));
    EXPECT_EQ(env.window->maximumSize, QSize(-1, -1));
    EXPECT_EQ(env.preferences->loads, 1);
    // Plain mode keeps its stored password.
    EXPECT_EQ(env.preferences->values.value(QStringLiteral("AUTH_PASSWORD")), QStringLiteral("x"));
    EXPECT_NE(log.find("Application Directory:-" + folder.path().toStdString() + "\n"),
              std::string::npos);

    // The store is open in <application-support>/database, owner-only.
    EXPECT_NO_THROW(pendrel::Collection::otpStorageTable());
    const QString database = folder.filePath(QStringLiteral("database"));
    EXPECT_TRUE(QFile::exists(database + QStringLiteral("/otp_collection.lock")));
    // In Qt's permission flags 0x0070 are the group's bits and 0x0007 those of others; none of
    // them may be set.
    EXPECT_EQ(QFile::permissions(database) & QFileDevice::Permissions(0x0077),
              QFileDevice::Permissions());

    ASSERT_TRUE(root);
    EXPECT_EQ(root->navigator()->routeNames(), QStringList{QStringLiteral("/")});
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
}

TEST_F(Startup, ThePlainStoreIsHeldAtOnceAndItsAccountsAreReadAfterwards)
{
    {
        // Accounts of an earlier run.
        pendrel::StoreLayer layer;
        // This layer lives only in the inner block. It has to be gone before start(), which throws
        // StoreLockedError while another layer has the store open.
        layer.setNoticeSink([](const QString &) {});
        layer.setDirectory(folder.filePath(QStringLiteral("database")));
        layer.registerAdapter(std::make_shared<pendrel::OTPCollectionAdapter>());
        pendrel::AccountBox &box = layer.open(QStringLiteral("otp_collection"));
        for (const char *name : {"a", "b"})
            box.add(pendrel::OTPCollection::create({.accountName = QString::fromLatin1(name)}));
    }
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();
    // The table can already be reached after start(), but asking it for values throws until
    // readAccounts() has run.
    EXPECT_THROW(pendrel::Collection::otpStorageTable().values(), pendrel::StateError);
    readAccounts();
    EXPECT_EQ(pendrel::Collection::otpStorageTable().values().size(), 2U);
}

TEST_F(Startup, AStoreThatCannotBeReadStopsTheStartWhenItsAccountsAreRead)
{
    const QString database = folder.filePath(QStringLiteral("database"));
    ASSERT_TRUE(QDir().mkpath(database));
    // One sound frame (its checksum holds) whose record cannot be decoded.
    const QByteArray undecodable =
        pendrel::test::frameAround(pendrel::test::intKey(0) + pendrel::test::Bytes().u8(32).bytes);
    QFile data(database + QStringLiteral("/otp_collection.store"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(undecodable);
    data.close();

    testing::internal::CaptureStdout();
    start();
    // start() itself comes through, since it does not decode the records; the error belongs to the
    // reading step.
    EXPECT_THROW(readAccounts(), pendrel::PendrelError);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    // The failed read must leave the file byte for byte as it was, so that the accounts in it are
    // not lost to a rewrite.
    EXPECT_EQ(data.readAll(), undecodable);
}

TEST_F(Startup, InVaultModeAStoredPasswordLeftByASwitchCutShortIsRemoved)
{
    {
        // A vault made by an earlier run.
        pendrel::StoreLayer layer;
        layer.setNoticeSink([](const QString &) {});
        layer.setDirectory(folder.filePath(QStringLiteral("database")));
        layer.registerAdapter(std::make_shared<pendrel::OTPCollectionAdapter>());
        pendrel::AccountVault vault(layer, QStringLiteral("otp_collection"),
                                    pendrel::KdfCost::fastest());
        vault.open();
        // Turning the vault on leaves vault-mode files on disk, which is how the later start()
        // recognises the mode.
        vault.turnOn(QStringLiteral("pw"), [] {});
    }
    // Together with those files, a password still in the preferences is the state between the two
    // halves of a switch to vault mode.
    env.preferences->values[QStringLiteral("AUTH_PASSWORD")] = pendrel::RNCryptor::encrypt(
        Services::instance().settings().authPassphrase, QStringLiteral("pw"));
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(env.preferences->values.value(QStringLiteral("AUTH_PASSWORD")), QString());
    EXPECT_EQ(AppVault::instance().mode(), pendrel::AccountVault::Mode::Vault);
    // The new process-wide vault has not been given the password, so it starts locked although the
    // files are open.
    EXPECT_TRUE(AppVault::instance().isLocked());
}

TEST_F(Startup, TheThemeOfTheSettingsIsTheFirstLook)
{
    AppSettings settings;
    settings.theme = AppSettings::Theme::Dark;
    // Set before start(), because the first style sheet is chosen from the settings found there.
    Services::instance().setSettings(settings);
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Dark));
    // The style sheet sits on the one QApplication all cases share, so the light look set by the
    // test main is put back.
    AppTheme::apply(*qApp, ThemeKind::Light);
}

TEST_F(Startup, QuittingTakesACopiedSecretOffTheClipboard)
{
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();
    // The copy goes through the guard rather than straight to the fake clipboard, as it is the
    // guard that has to know of the secret at quitting.
    Services::instance().clipboardGuard().copySecret(QStringLiteral("123456"));
    // As closing the window or Ctrl+Q does: the event loop ends.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The quit is queued beforehand and takes effect once the loop runs; called directly before
    // exec() it would do nothing.
    QCoreApplication::exec();
    EXPECT_TRUE(env.clipboard->current.isEmpty());
}

TEST_F(Startup, AStoreHeldByAnotherCopyIsReportedAsSuch)
{
    // A second layer stands in for another running copy: its open store
    // holds the lock on the same files.
    pendrel::StoreLayer other;
    other.setNoticeSink([](const QString &) {});
    other.setDirectory(folder.filePath(QStringLiteral("database")));
    other.registerAdapter(std::make_shared<pendrel::OTPCollectionAdapter>());
    // The lock stays held until `other` is destroyed at the end of the test body, so it covers the
    // whole start() below.
    other.open(QStringLiteral("otp_collection"));

    testing::internal::CaptureStdout();
    EXPECT_THROW(start(), pendrel::StoreLockedError);
    testing::internal::GetCapturedStdout();
    // A start that failed on the lock leaves no half-open store and, as checked next, no app
    // widget in the container.
    EXPECT_THROW(pendrel::Collection::otpStorageTable(), pendrel::StateError);
    EXPECT_TRUE(container.findChildren<PendrelApp *>().isEmpty());
}

TEST_F(Startup, AnUnusableDataFolderStopsTheStartWithItsReason)
{
    // The data folder's place is taken by a file.
    QFile blocker(folder.filePath(QStringLiteral("database")));
    // An existing file of that name keeps a directory from being made at the same path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    testing::internal::CaptureStdout();
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must name
    // the folder that could not be used.
    try {
        start();
        ADD_FAILURE() << "start-up went on";
    } catch (const pendrel::PendrelError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("database")))
            << error.message().toStdString();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(container.findChildren<PendrelApp *>().isEmpty());
    // Nothing on disk changed.
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("not a folder"));
}
