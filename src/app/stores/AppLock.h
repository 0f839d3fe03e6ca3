#pragma once
// Decides when the app locks: after autoLockMinutes without input in its
// window, and at once when the desktop session locks or the machine is about
// to sleep. It only says so (lockRequested); the shell carries the lock out.

#include <QObject>
#include <memory>

namespace pendrel::app {

class TimerHandle;

class AppLock : public QObject {
    Q_OBJECT
public:
    // The longest single wait: a change of autoLockMinutes made while the
    // app idles takes effect within this time.
    static constexpr int recheckMilliseconds = 60'000;

    // Listens to the registered session events from now on.
    explicit AppLock(QObject *parent = nullptr);
    ~AppLock() override;

    // The app is unlocked: idle time counts from now. Does nothing while
    // already watching.
    void watch();
    // The app is locked: no timer, and nothing asks for a lock.
    void stop();
    bool isWatching() const { return _watching; }

    // The user did something in the window. Only records the time: input
    // comes many times a second and never touches the timer.
    void noteInput();

Q_SIGNALS:
    void lockRequested();

private:
    void arm(qint64 milliseconds);
    void check();
    void sessionLocked();

    bool _watching = false;
    qint64 _lastInputMicros = 0;
    std::unique_ptr<TimerHandle> _timer;
};

} // namespace pendrel::app
