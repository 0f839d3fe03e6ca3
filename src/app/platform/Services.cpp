/*
 * Holds the process-wide registry through which the app reaches its platform services. Accessors
 * look up what was registered and throw when it is absent. The clipboard guard and the second tick
 * are built here on first use and keep references to registered services, so they must go before
 * those services are replaced or dropped.
 */
#include "platform/Services.h"

#include "common/Errors.h"
#include "platform/SecondTick.h"

namespace pendrel::app {

namespace {
// The reference is valid only until that service is registered again or cleared, so callers should
// not keep it across either.
template <typename T> T &require(const std::unique_ptr<T> &service, const char *name)
{
    if (!service)
        throw StateError(QStringLiteral("The platform service \"%1\" is not registered.")
                             .arg(QLatin1String(name)));
    return *service;
}
} // namespace

Services &Services::instance()
{
    // Created on the first call and shared by all callers until the program exits.
    static Services services;
    return services;
}

WindowService &Services::window() const
{
    return require(_window, "window");
}
DirectoryProvider &Services::directories() const
{
    return require(_directories, "directories");
}
PreferenceStore &Services::preferences() const
{
    return require(_preferences, "preferences");
}
UrlOpener &Services::urls() const
{
    return require(_urls, "url opener");
}
FileDialogs &Services::fileDialogs() const
{
    return require(_fileDialogs, "file dialogs");
}
ClipboardService &Services::clipboard() const
{
    return require(_clipboard, "clipboard");
}
AppearanceService &Services::appearance() const
{
    return require(_appearance, "appearance");
}
TimerService &Services::timers() const
{
    return require(_timers, "timers");
}
SettingsStore &Services::settingsStore() const
{
    return require(_settingsStore, "settings store");
}
SessionEvents &Services::sessionEvents() const
{
    return require(_sessionEvents, "session events");
}
QrCodec &Services::qrCodec() const
{
    return require(_qrCodec, "QR codec");
}
ScreenGrabber &Services::screenGrabber() const
{
    return require(_screenGrabber, "screen grabber");
}

void Services::setSettings(AppSettings settings)
{
    _settings = std::move(settings);
    // With no guard yet there is nothing to update: clipboardGuard() reads the delay from
    // _settings when it makes one.
    if (_clipboardGuard)
        _clipboardGuard->setClearSeconds(_settings.clipboardClearSeconds);
}

ClipboardGuard &Services::clipboardGuard()
{
    // If the clipboard or the timers are missing, the accessor throws before the guard is stored,
    // so a later call tries again.
    if (!_clipboardGuard)
        _clipboardGuard = std::make_unique<ClipboardGuard>(clipboard(), timers(),
                                                           _settings.clipboardClearSeconds);
    return *_clipboardGuard;
}

void Services::registerTimers(std::unique_ptr<TimerService> service)
{
    // Both refer to the old timer service, which the assignment below destroys. Waits still
    // pending on them are cancelled and do not move to the new service.
    _clipboardGuard.reset();
    _secondTick.reset();
    _timers = std::move(service);
}

SecondTick &Services::secondTick()
{
    if (!_secondTick)
        _secondTick = std::make_unique<SecondTick>(timers());
    return *_secondTick;
}

void Services::clear()
{
    // The guard and the tick hold pending timers of the services dropped below.
    _clipboardGuard.reset();
    // Move assignment replaces members in declaration order, so without these resets the clipboard
    // and timers would be destroyed while the guard and tick still referred to them. The settings
    // return to their defaults as well.
    _secondTick.reset();
    *this = Services();
}

} // namespace pendrel::app
