/*
 * Builds the screens' navigator first, then the lock around it, and from there on lets route
 * changes steer the lock. A change of the current page runs followRoute, which asks the lock
 * screen whether the gate is passed and switches the shortcut and the idle watch together.
 * Requests from the AppLock, the shortcut and the home page end in the same LockScreen::lock.
 */
#include "main/PendrelApp.h"

#include "main/InputWatch.h"
#include "main/LockScreen.h"
#include "pages/HomePage.h"
#include "routes/AppPages.h"
#include "stores/AppLock.h"
#include "widgets/Navigator.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace pendrel::app {

PendrelApp::PendrelApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pendrelApp"));
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new Navigator(AppPages::routes(), this);
    layout->addWidget(_navigator);

    _lockScreen = new LockScreen(*_navigator, this);
    _appLock = new AppLock(this);
    new InputWatch(*this, *_appLock, this);
    connect(_appLock, &AppLock::lockRequested, _lockScreen, &LockScreen::lock);
    _lockKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    _lockKey->setContext(Qt::WindowShortcut);
    connect(_lockKey, &QShortcut::activated, _lockScreen, &LockScreen::lock);
    connect(_navigator, &Navigator::currentChanged, this, &PendrelApp::followRoute);

    // Pushed last, so that a route change from this first push already reaches followRoute; a
    // QShortcut starts out enabled.
    _navigator->push(initialRoute);
}

void PendrelApp::followRoute()
{
    // Idling and the desktop lock the app only while someone is past the
    // gate; at the gate Ctrl+L stays free for the focused control.
    const bool unlocked = _lockScreen->unlocked();
    _lockKey->setEnabled(unlocked);
    if (unlocked)
        _appLock->watch();
    else
        _appLock->stop();
    // The cast gives null on other pages. Returning to the same home page runs this again, and the
    // unique connection keeps one press from locking twice.
    if (auto *home = qobject_cast<HomePage *>(_navigator->currentPage()))
        connect(home, &HomePage::lockRequested, _lockScreen, &LockScreen::lock,
                Qt::UniqueConnection);
}

} // namespace pendrel::app
