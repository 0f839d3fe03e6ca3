#include "main/AppMain.h"

#include "common/Diagnostics.h"
#include "main/PendrelApp.h"
#include "platform/Services.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "stores/AppStore.h"
#include "themes/AppTheme.h"
#include "widgets/AccessibleInterfaces.h"

#include <QApplication>
#include <QLocale>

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

    const bool dark = services.appearance().isDarkMode();
    AppTheme::apply(application, dark ? ThemeKind::Dark : ThemeKind::Light);
    installAccessibleInterfaces();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    requestWindowLimits();
    AppStore::instance().setLastOTPGenerated(std::nullopt);

    services.preferences().load();
    const QString directory = services.directories().applicationSupportDirectory();
    diagnostic(QStringLiteral("Application Directory:-") + directory);

    StoreLayer &stores = StoreLayer::instance();
    stores.setDirectory(directory + QStringLiteral("/database"));
    if (!stores.hasAdapter(OTPCollectionAdapter().typeId()))
        stores.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    stores.open(QStringLiteral("otp_collection"));

    return new PendrelApp(container);
}

} // namespace pendrel::app
