/*
 * Supplies the desktop side of the program: a main window, plus the Qt and desktop implementations
 * registered with the shared Services instance, which takes them as unique pointers. Placement
 * goes through fitToScreen, whose result placeOnScreen applies as size and position.
 * showFirstFrame blocks in a local event loop, so timers and other queued work can run before it
 * returns.
 */
#include "MainHostWindow.h"

#include "QtServices.h"
#include "config/IniPreferenceStore.h"
#include "config/UserFolders.h"
#include "platform/ZXingQrCodec.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace pendrel::host {

MainHostWindow::MainHostWindow()
{
    setObjectName(QStringLiteral("mainWindow"));
    // The app sets the title and the size limits; placeOnScreen gives the
    // first size.

    // The desktop's usual quit keys close the window, which ends the process.
    auto *quit = new QAction(this);
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    // Some platforms bind no quit key or a different one, so Ctrl+Q is added unless the list
    // already has it.
    if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q)))
        keys << QKeySequence(Qt::CTRL | Qt::Key_Q);
    quit->setShortcuts(keys);
    // The shortcut also fires while another window of the application has the focus; it works only
    // once the action is added to a widget, as below.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
}

void MainHostWindow::registerServices()
{
    Services &services = Services::instance();
    services.registerDirectories(std::make_unique<QtDirectoryProvider>());
    services.registerPreferences(std::make_unique<IniPreferenceStore>(preferencesPath()));
    services.registerSettingsStore(std::make_unique<IniSettingsStore>(settingsPath()));
    services.registerUrlOpener(std::make_unique<QtUrlOpener>());
    services.registerWindow(std::make_unique<QtWindowService>(this));
    services.registerFileDialogs(std::make_unique<QtFileDialogs>(this));
    services.registerClipboard(std::make_unique<QtClipboard>());
    services.registerScreenGrabber(std::make_unique<QtScreenGrabber>());
    services.registerAppearance(std::make_unique<DesktopAppearance>());
    services.registerSessionEvents(std::make_unique<DesktopSessionEvents>());
    services.registerTimers(std::make_unique<QtTimerService>());
    services.registerQrCodec(std::make_unique<ZXingQrCodec>());
    services.setSettings(loadSettings(settingsPath()));
}

app::WindowFit MainHostWindow::fitToScreen(QSize wanted, QSize minimum) const
{
    const QScreen *current = screen();
    if (!current)
        return fitWindow(wanted, minimum, QRect());
    return fitWindow(wanted, minimum, current->availableGeometry(), current->devicePixelRatio());
}

void MainHostWindow::activate()
{
    // showNormal alone would drop a maximized or full-screen state. Full screen is tested first
    // because both flags can be set together.
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowFullScreen)
        showFullScreen();
    else if (state & Qt::WindowMaximized)
        showMaximized();
    else
        showNormal();
    raise();
    activateWindow();
    if (QWindow *handle = windowHandle())
        handle->requestActivate();
}

void MainHostWindow::showFirstFrame(std::chrono::milliseconds longest)
{
    show();
    // The window paints its first frame as it handles its first exposure;
    // a look every few milliseconds finds it handled.
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer look;
    look.setInterval(std::chrono::milliseconds(4));
    connect(&look, &QTimer::timeout, &loop, [&] {
        // The time limit ends the wait if the window is never exposed. It is checked only on
        // ticks, so a limit of 10 ms ends at about 12 ms.
        if ((windowHandle() && windowHandle()->isExposed()) || waited.elapsed() >= longest.count())
            loop.quit();
    });
    look.start();
    // Clicks and key presses stay queued for a later event loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Whatever the frame still has queued for the window system goes out.
    QGuiApplication::sync();
}

void MainHostWindow::placeOnScreen()
{
    // The minimum size is read here, so the size limits must be set before this call.
    const WindowFit fit = fitToScreen(firstSize, minimumSize());
    resize(fit.geometry.size());
    move(fit.geometry.topLeft());
}

} // namespace pendrel::host
