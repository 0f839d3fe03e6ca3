#include "stores/AppLock.h"

#include "platform/Services.h"
#include "time/Clock.h"

#include <QPointer>
#include <algorithm>

namespace pendrel::app {

namespace {
constexpr qint64 microsPerMinute = 60'000'000;
}

AppLock::AppLock(QObject *parent) : QObject(parent)
{
    // The service is process-wide and may outlive this object, hence the
    // guarded pointer rather than unregistering in a destructor.
    Services::instance().sessionEvents().setLockListener([self = QPointer(this)] {
        if (self)
            self->sessionLocked();
    });
}

AppLock::~AppLock() = default;

void AppLock::watch()
{
    if (_watching)
        return;
    _watching = true;
    _lastInputMicros = clock().nowMicros();
    check();
}

void AppLock::stop()
{
    _watching = false;
    _timer.reset();
}

void AppLock::noteInput()
{
    if (_watching)
        _lastInputMicros = clock().nowMicros();
}

void AppLock::arm(qint64 milliseconds)
{
    _timer = Services::instance().timers().singleShot(
        static_cast<int>(std::clamp<qint64>(milliseconds, 1, recheckMilliseconds)),
        [this] { check(); });
}

void AppLock::check()
{
    const qint64 now = clock().nowMicros();
    // A wall clock set back would otherwise stretch the idle time by as much.
    _lastInputMicros = std::min(_lastInputMicros, now);
    // Read afresh each time: the settings screen may change it while the app runs.
    const int minutes = Services::instance().settings().autoLockMinutes;
    if (minutes <= 0) {
        // Never for idling, for now: look again later in case that changes.
        arm(recheckMilliseconds);
        return;
    }
    const qint64 remainingMicros = _lastInputMicros + minutes * microsPerMinute - now;
    if (remainingMicros > 0) {
        arm((remainingMicros + 999) / 1000);
        return;
    }
    stop();
    Q_EMIT lockRequested();
}

void AppLock::sessionLocked()
{
    if (!_watching)
        return;
    stop();
    Q_EMIT lockRequested();
}

} // namespace pendrel::app
