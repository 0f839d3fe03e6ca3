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
#include <functional>
#include <new>
#include <optional>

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

// Runs one step of the start; when it fails, tells the user why and returns
// the exit code. A window `shown` already is hidden first, so that the
// message stands alone, as it does when the start fails before any window.
std::optional<int> failedStep(const std::function<void()> &step, QWidget *shown = nullptr)
{
    QString title = QStringLiteral("Pendrel could not start");
    QString message;
    try {
        step();
        return std::nullopt;
    } catch (const pendrel::StoreLockedError &) {
        // The copy holding the store brings its window forward instead; the
        // message is for one that does not answer (hung, or an older build).
        if (pendrel::app::askRunningCopyToActivate(beaconName(), std::chrono::seconds(2)))
            return 0;
        title = QStringLiteral("Pendrel");
        message = QStringLiteral("Pendrel is already running. Switch to its window to use it.");
    } catch (const pendrel::PendrelError &error) {
        message = QStringLiteral("Pendrel could not start: %1").arg(error.message());
    } catch (const std::bad_alloc &) {
        // What failed to allocate is released by now, so the message can
        // still be shown.
        message = QStringLiteral("Pendrel could not start: there is not enough memory.");
    }
    if (shown != nullptr)
        shown->hide();
    return failStart(title, message);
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
    if (const auto failed =
            failedStep([&] { window.setCentralWidget(pendrel::app::main(application, &window)); }))
        return *failed;
    window.placeOnScreen();
    // A large store takes a moment to read: the splash is up meanwhile.
    window.showFirstFrame(std::chrono::milliseconds(500));
    if (const auto failed = failedStep(pendrel::app::readAccounts, &window))
        return *failed;
    // Holding the store's lock now, this copy answers later starts.
    pendrel::app::InstanceBeacon beacon(beaconName(), pendrel::app::Services::instance().timers(),
                                        [&window] { window.activate(); });
    beacon.listen();
    return QApplication::exec();
}
