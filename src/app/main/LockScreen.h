#pragma once
// Carries out a lock on the shell: shuts every popup, dialog and in-window
// dialog, takes a code Pendrel copied off the clipboard and, once control is
// back in the event loop the app idles in, leaves the gate's login form alone
// on the navigator. The screens it replaces, the home screen and its cards
// among them, are destroyed; the account store stays open, and in vault mode
// it is locked: its records leave memory until the next login.

#include <QObject>
#include <memory>

namespace pendrel::app {

class Navigator;
class TimerHandle;

class LockScreen : public QObject {
    Q_OBJECT
public:
    static inline const QString gateRoute = QStringLiteral("/auth");
    // How often a lock waiting for a nested event loop to end looks again.
    static constexpr int retryMilliseconds = 50;

    explicit LockScreen(Navigator &navigator, QObject *parent = nullptr);
    ~LockScreen() override;

    // Whether someone is past the gate: neither the splash screen nor the
    // gate (login or register form) is on the navigator.
    bool unlocked() const;

    // Locks, unless nobody is past the gate or a lock is under way.
    void lock();

private:
    void followRoute();
    void finish();

    Navigator &_navigator;
    bool _pending = false;
    bool _wasUnlocked = false;
    // The event-loop level of the loop the app idles in (the one the gate
    // was passed in); deeper, a screen may be inside a dialog's exec().
    int _idleLevel = 0;
    std::unique_ptr<TimerHandle> _retry;
};

} // namespace pendrel::app
