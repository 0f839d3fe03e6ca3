/*
 * Implements the hand-driven clock and the environment that installs the fakes. Timers wait in a
 * map until advance() moves time past them, and each callback runs with the clock at its own due
 * time. The environment hands the fakes to the process-wide Services and keeps plain pointers to
 * them, so tests can script and inspect them until the registry is cleared.
 */
#include "FakeServices.h"

#include "stores/AppStore.h"
#include "widgets/ToastQueue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace pendrel::test {

// Destroying the handle cancels its timer. Erasing by id does nothing if the timer has already
// fired. The handle refers to the FakeTime, which must therefore outlive it.
class FakeTime::Handle final : public TimerHandle {
public:
    Handle(FakeTime &time, quint64 id) : _time(time), _id(id) {}
    ~Handle() override { _time._timers.erase(_id); }

private:
    FakeTime &_time;
    quint64 _id;
};

std::unique_ptr<TimerHandle> FakeTime::singleShot(int milliseconds, std::function<void()> callback)
{
    const quint64 id = _nextId++;
    _timers.emplace(id, Timer{_nowMicros + qint64(milliseconds) * 1000, std::move(callback)});
    return std::make_unique<Handle>(*this, id);
}

void FakeTime::advance(qint64 milliseconds)
{
    // Due timers are looked up afresh on each round, so one started by a callback also fires if it
    // falls within the span: a 1000 ms timer that restarts itself fires three times in
    // advance(3000).
    const qint64 target = _nowMicros + milliseconds * 1000;
    for (;;) {
        // The earliest due timer; among equals, the one made first.
        auto next = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it) {
            if (it->second.dueMicros <= target &&
                (next == _timers.end() || it->second.dueMicros < next->second.dueMicros))
                next = it;
        }
        if (next == _timers.end())
            break;
        // A timer that is already overdue fires at the present time; the clock is not set back to
        // its due time.
        _nowMicros = std::max(_nowMicros, next->second.dueMicros);
        // A fired timer is spent; its handle may still be alive.
        auto callback = std::move(next->second.callback);
        // Erased before the call, because the callback may add or cancel timers and so change the
        // map.
        _timers.erase(next);
        callback();
        // Work the callback posted is delivered before the clock moves on to the next timer.
        QCoreApplication::sendPostedEvents();
    }
    _nowMicros = target;
    QCoreApplication::sendPostedEvents();
}

int FakeTime::pendingTimers() const
{
    return static_cast<int>(_timers.size());
}

AppTestEnvironment::AppTestEnvironment() : time(std::make_shared<FakeTime>())
{
    Services &services = Services::instance();
    // Drops whatever an earlier case left registered before the new fakes go in.
    services.clear();
    auto fakeWindow = std::make_unique<FakeWindow>();
    auto fakePreferences = std::make_unique<FakePreferences>();
    auto fakeSettingsStore = std::make_unique<FakeSettingsStore>();
    auto fakeUrls = std::make_unique<FakeUrlOpener>();
    auto fakeDialogs = std::make_unique<FakeFileDialogs>();
    auto fakeClipboard = std::make_unique<FakeClipboard>();
    auto fakeAppearance = std::make_unique<FakeAppearance>();
    auto fakeSessionEvents = std::make_unique<FakeSessionEvents>();
    auto fakeQrCodec = std::make_unique<FakeQrCodec>();
    auto fakeScreenGrabber = std::make_unique<FakeScreenGrabber>();
    // The plain pointers are taken before the moves below, which leave the local owners empty.
    window = fakeWindow.get();
    preferences = fakePreferences.get();
    settingsStore = fakeSettingsStore.get();
    urls = fakeUrls.get();
    dialogs = fakeDialogs.get();
    clipboard = fakeClipboard.get();
    appearance = fakeAppearance.get();
    sessionEvents = fakeSessionEvents.get();
    qrCodec = fakeQrCodec.get();
    screenGrabber = fakeScreenGrabber.get();
    services.registerWindow(std::move(fakeWindow));
    services.registerPreferences(std::move(fakePreferences));
    services.registerSettingsStore(std::move(fakeSettingsStore));
    services.registerUrlOpener(std::move(fakeUrls));
    services.registerFileDialogs(std::move(fakeDialogs));
    services.registerClipboard(std::move(fakeClipboard));
    services.registerAppearance(std::move(fakeAppearance));
    services.registerSessionEvents(std::move(fakeSessionEvents));
    services.registerQrCodec(std::move(fakeQrCodec));
    services.registerScreenGrabber(std::move(fakeScreenGrabber));
    services.registerTimers(std::make_unique<TimerForwarder>(time));
    services.setSettings(AppSettings{});
    setClock(time);
    AppStore::instance().setLastOTPGenerated(std::nullopt);
}

AppTestEnvironment::~AppTestEnvironment()
{
    ToastQueue::instance().clear();
    // Objects given to deleteLater() are not freed by a plain sendPostedEvents() outside an event
    // loop, so their event type is named. This comes before the registry is cleared, so their
    // destructors still find the services.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Services::instance().clear();
    setClock(nullptr);
}

} // namespace pendrel::test
