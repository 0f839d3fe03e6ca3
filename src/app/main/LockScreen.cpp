#include "main/LockScreen.h"

#include "platform/Services.h"
#include "stores/AppVault.h"
#include "vault/AccountVault.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QApplication>
#include <QDialog>
#include <QThread>

namespace pendrel::app {

namespace {

// Ends every popup and modal window of the application. Hiding one ends the
// nested event loop its opener runs (exec() returns, a dialog's with
// "rejected") once control is back in that loop.
void shutModalWindows()
{
    // Bounded: a window that will not go must not hold the lock up.
    for (int round = 0; round < 32; ++round) {
        QWidget *top = QApplication::activePopupWidget();
        if (!top)
            top = QApplication::activeModalWidget();
        if (!top)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(top))
            dialog->reject();
        else
            top->close();
        if (top->isVisible())
            top->hide();
    }
}

// Closes the dialogs drawn inside the window (the account dialog); each
// destroys itself and its content.
void closeInWindowDialogs(QWidget *window)
{
    for (ModalDialogHost *host : window->findChildren<ModalDialogHost *>())
        host->close();
}

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

} // namespace

LockScreen::LockScreen(Navigator &navigator, QObject *parent)
    : QObject(parent), _navigator(navigator)
{
    connect(&_navigator, &Navigator::currentChanged, this, &LockScreen::followRoute);
}

LockScreen::~LockScreen() = default;

bool LockScreen::unlocked() const
{
    const QStringList routes = _navigator.routeNames();
    return !routes.isEmpty() && !routes.contains(QStringLiteral("/")) &&
           !routes.contains(gateRoute);
}

void LockScreen::followRoute()
{
    // The gate is passed from a key or click in the app's idle loop.
    const bool now = unlocked();
    if (now && !_wasUnlocked)
        _idleLevel = loopLevel();
    _wasUnlocked = now;
}

void LockScreen::lock()
{
    if (_pending || !unlocked())
        return;
    _pending = true;
    Services::instance().clipboardGuard().clearIfOurs();
    shutModalWindows();
    closeInWindowDialogs(_navigator.window());
    QMetaObject::invokeMethod(this, &LockScreen::finish, Qt::QueuedConnection);
}

void LockScreen::finish()
{
    // A screen may still be inside one of the dialogs just shut, waiting
    // for its exec() to return: it must not be destroyed under its feet.
    if (loopLevel() > _idleLevel) {
        _retry = Services::instance().timers().singleShot(retryMilliseconds, [this] { finish(); });
        return;
    }
    _pending = false;
    if (!unlocked())
        return;
    // What the screens did after their dialogs returned (a message, another
    // dialog of their own) goes as well.
    shutModalWindows();
    closeInWindowDialogs(_navigator.window());
    ToastQueue::instance().clear();
    // Every screen beneath goes.
    _navigator.pushAndRemoveUntil(gateRoute, [](const QString &) { return false; });
    // They, their cards and the dialogs just closed hold records: destroy
    // them now (no code of theirs is running: this is the idle loop), so
    // that sealing the vault leaves no account in memory.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppVault::instance().lock();
}

} // namespace pendrel::app
