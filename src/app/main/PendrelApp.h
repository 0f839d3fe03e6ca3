#pragma once
// The root of the app: the navigator of named routes, starting at "/", and
// the lock: Ctrl+L, the home screen's lock button, idling and the desktop's
// own lock all lead back to the gate's login form.

#include <QWidget>

class QShortcut;

namespace pendrel::app {

class AppLock;
class LockScreen;
class Navigator;

class PendrelApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Pendrel App");
    static inline const QString initialRoute = QStringLiteral("/");

    explicit PendrelApp(QWidget *parent = nullptr);

    Navigator *navigator() const { return _navigator; }
    LockScreen *lockScreen() const { return _lockScreen; }
    AppLock *appLock() const { return _appLock; }

private:
    void followRoute();

    Navigator *_navigator;
    LockScreen *_lockScreen;
    AppLock *_appLock;
    QShortcut *_lockKey;
};

} // namespace pendrel::app
