#include "main/AppMain.h"

#include "auth/AppPassword.h"
#include "common/Diagnostics.h"
#include "config/UserFolders.h"
#include "main/PendrelApp.h"
#include "main/ThemeFollower.h"
#include "platform/Services.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "stores/AppStore.h"
#include "stores/AppVault.h"
#include "vault/AccountVault.h"
#include "widgets/AccessibleInterfaces.h"

#include <QApplication>
#include <QLocale>
#include <memory>

namespace pendrel::app {

namespace {

// Window requests are best effort: a failure is logged and start-up goes on.
void requestWindowLimits()
{
    try {
        WindowService &window = Services::instance().window();
        window.setTitle(QStringLiteral("Pendrel"));
        window.setMinimumSize(900, 700);
        window.setMaximumSize(-1, -1);
    } catch (const std::exception &error) {
        diagnostic(
            QStringLiteral("Window request failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace

PendrelApp *main(QApplication &application, QWidget *container)
{
    Services &services = Services::instance();

    // The look comes first, as the settings ask for it, and then follows them
    // and the system for the root's life.
    auto follower = std::make_unique<ThemeFollower>(application);
    installAccessibleInterfaces();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    requestWindowLimits();
    AppStore::instance().setLastOTPGenerated(std::nullopt);

    services.preferences().load();
    const QString directory = services.directories().applicationSupportDirectory();
    diagnostic(QStringLiteral("Application Directory:-") + directory);

    StoreLayer &stores = StoreLayer::instance();
    stores.setDirectory(accountStoreDirectory(directory));
    if (!stores.hasAdapter(OTPCollectionAdapter().typeId()))
        stores.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    // Opens the store in its mode: in vault mode locked until the login, in
    // plain mode read by readAccounts().
    AccountVault &vault =
        AppVault::install(std::make_unique<AccountVault>(stores, QStringLiteral("otp_collection")));
    vault.open(StoreReading::Later);
    // A stored password beside the vault is what a switch cut short left.
    AppPassword password(services.preferences(), services.settings().authPassphrase, &vault);
    if (const std::optional<QString> error = password.dropLeftover())
        diagnostic(QStringLiteral("The stored app password could not be removed: %1").arg(*error));

    auto *root = new PendrelApp(container);
    follower.release()->setParent(root);
    // A secret copied here must not outlive the app: some clipboard managers
    // take over the clipboard's content when its owner ends.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, root,
                     [] { Services::instance().clipboardGuard().clearIfOurs(); });
    return root;
}

void readAccounts()
{
    AppVault::instance().read();
}

} // namespace pendrel::app
