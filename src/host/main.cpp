// The host program: one window, the platform services, then the app.

#include "MainHostWindow.h"

#include "common/CoreDumps.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "common/LargeBlocks.h"
#include "config/UserFolders.h"
#include "main/AppMain.h"
#include "main/InstanceBeacon.h"
#include "main/PendrelApp.h"
#include "platform/Services.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <chrono>
#include <new>

namespace {

int failStart(const QString &title, const QString &message)
{
    // A failed start is an error, not a trace of normal work: standard error.
    pendrel::diagnostic(message, pendrel::DiagnosticStream::Error);
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupError"));
    box.setTextFormat(Qt::PlainText); // the message may name paths from outside
    box.exec();
    return 1;
}

// Where a later start finds this copy: one socket per folder of accounts.
QString beaconName()
{
    return pendrel::app::instanceBeaconName(
        pendrel::app::Services::instance().directories().applicationSupportDirectory());
}

} // namespace

int main(int argc, char *argv[])
{
    pendrel::disableCoreDumps();
    pendrel::returnLargeBlocksWhenFreed();
    QApplication application(argc, argv);
    pendrel::setApplicationNames();
    QApplication::setDesktopFileName(QStringLiteral(PENDREL_APP_ID));
    // The installed icon by the app id; the one built in when not installed.
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral(PENDREL_APP_ID), QIcon(QStringLiteral(":/assets/logos/auth-logo.svg"))));

    pendrel::host::MainHostWindow window;
    window.registerServices();
    try {
        window.setCentralWidget(pendrel::app::main(application, &window));
    } catch (const pendrel::StoreLockedError &) {
        // The copy holding the store brings its window forward instead; the
        // message is for one that does not answer (hung, or an older build).
        if (pendrel::app::askRunningCopyToActivate(beaconName(), std::chrono::seconds(2)))
            return 0;
        return failStart(
            QStringLiteral("Pendrel"),
            QStringLiteral("Pendrel is already running. Switch to its window to use it."));
    } catch (const pendrel::PendrelError &error) {
        return failStart(QStringLiteral("Pendrel could not start"),
                         QStringLiteral("Pendrel could not start: %1").arg(error.message()));
    } catch (const std::bad_alloc &) {
        // What failed to allocate is released by now, so the message can
        // still be shown.
        return failStart(QStringLiteral("Pendrel could not start"),
                         QStringLiteral("Pendrel could not start: there is not enough memory."));
    }
    window.placeOnScreen();
    window.show();
    // Holding the store's lock now, this copy answers later starts.
    pendrel::app::InstanceBeacon beacon(beaconName(), pendrel::app::Services::instance().timers(),
                                        [&window] { window.activate(); });
    beacon.listen();
    return QApplication::exec();
}
