#pragma once
// The platform services the app calls. Everything that touches the operating
// system (window, folders, settings files, browser, dialogs, clipboard,
// appearance, timers, QR codes, screen grabs) goes through these interfaces; the host registers Qt
// implementations before the app starts, tests register fakes.

#include "config/AppSettings.h"
#include "config/PreferenceStore.h"
#include "platform/ClipboardGuard.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pendrel::app {

class SecondTick;

class WindowService {
public:
    virtual ~WindowService() = default;
    virtual void setTitle(const QString &title) = 0;
    virtual void setMinimumSize(int width, int height) = 0;
    // -1 in either direction means unbounded.
    virtual void setMaximumSize(int width, int height) = 0;
};

class DirectoryProvider {
public:
    virtual ~DirectoryProvider() = default;
    // The per-user folder where the app keeps its data (the account database).
    virtual QString applicationSupportDirectory() = 0;
};

// Pendrel's settings file, written when the user changes a setting in the app.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Stores the settings a user changes in the app (AppSettings::userValues)
    // in place of the stored ones and keeps every other key of the file. The
    // file is replaced whole, so after a failure it is as it was. Returns the
    // error text to show when the file could not be written.
    [[nodiscard]] virtual std::optional<QString> save(const AppSettings &settings) = 0;
};

// The desktop's news that its user has stepped away: the session locked or
// the machine about to sleep.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // Calls `listener` each time the session locks or the machine is about to
    // sleep. One listener at a time: a new one (or none) replaces the last.
    virtual void setLockListener(std::function<void()> listener) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void openUrl(const QUrl &url) = 0;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen full path, or none when the user cancels. The dialog itself
    // asks before an existing file is replaced.
    virtual std::optional<QString> saveFile(const QString &prompt,
                                            const QString &suggestedName) = 0;
    // One existing file of any type, or none when the user cancels.
    virtual std::optional<QString> openFile(const QString &prompt) = 0;
};

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Puts a secret (a code) on the clipboard, marked so that clipboard
    // managers do not keep it in their history.
    virtual void setSecretText(const QString &text) = 0;
    // True while the clipboard still holds the very data of the last
    // setSecretText: nothing, in this program or another, was copied since.
    virtual bool holdsSecret() const = 0;
    // Empties the clipboard.
    virtual void clear() = 0;
    // What the clipboard holds now, for pasting: its image (null when it
    // holds none) and its plain text (empty when it holds none).
    virtual QImage image() const = 0;
    virtual QString text() const = 0;
};

class AppearanceService {
public:
    virtual ~AppearanceService() = default;
    virtual bool isDarkMode() const = 0;
    // Calls `listener` whenever the system's appearance may have changed
    // while the app runs; the listener asks isDarkMode() again. One
    // listener at a time: a new one (or none) replaces the last.
    virtual void setChangeListener(std::function<void()> listener) = 0;
};

// The largest image a QR codec reads, 64 megapixels: callers refuse larger
// ones with a message, and the codec finds no codes in them rather than
// hold hundreds of megabytes while it scans.
inline constexpr qint64 maxQrImagePixels = 64'000'000;

// Reading QR codes from images and drawing them, for moving accounts in and
// out through a phone's camera.
class QrCodec {
public:
    virtual ~QrCodec() = default;
    // The text of every QR code in the image, each once, in reading order
    // (top to bottom, then left to right); empty when there is none.
    virtual QStringList decode(const QImage &image) const = 0;
    // A QR code of the text: black modules on white with the quiet zone,
    // one pixel per module (the caller scales it without smoothing). A null
    // image when the text is too long for a QR code.
    virtual QImage encode(const QString &text) const = 0;
};

// Pictures of the screens, for reading the QR codes on them.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;
    // One image per screen; empty where the platform lets no program see
    // the screen (e.g. Wayland).
    virtual std::vector<QImage> grabScreens() = 0;
};

// One pending one-shot timer; destroying the handle cancels it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

class TimerService {
public:
    virtual ~TimerService() = default;
    // Runs callback once after the delay unless the returned handle is
    // destroyed first. The callback may destroy its own handle.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle>
    singleShot(int milliseconds, std::function<void()> callback) = 0;
};

// The registered services; each one is owned here once registered.
class Services {
public:
    static Services &instance();

    void registerWindow(std::unique_ptr<WindowService> service) { _window = std::move(service); }
    void registerDirectories(std::unique_ptr<DirectoryProvider> service)
    {
        _directories = std::move(service);
    }
    void registerPreferences(std::unique_ptr<PreferenceStore> service)
    {
        _preferences = std::move(service);
    }
    void registerUrlOpener(std::unique_ptr<UrlOpener> service) { _urls = std::move(service); }
    void registerFileDialogs(std::unique_ptr<FileDialogs> service)
    {
        _fileDialogs = std::move(service);
    }
    void registerClipboard(std::unique_ptr<ClipboardService> service)
    {
        _clipboardGuard.reset();
        _clipboard = std::move(service);
    }
    void registerAppearance(std::unique_ptr<AppearanceService> service)
    {
        _appearance = std::move(service);
    }
    void registerTimers(std::unique_ptr<TimerService> service);

    void registerSettingsStore(std::unique_ptr<SettingsStore> service)
    {
        _settingsStore = std::move(service);
    }
    void registerSessionEvents(std::unique_ptr<SessionEvents> service)
    {
        _sessionEvents = std::move(service);
    }
    void registerQrCodec(std::unique_ptr<QrCodec> service) { _qrCodec = std::move(service); }
    void registerScreenGrabber(std::unique_ptr<ScreenGrabber> service)
    {
        _screenGrabber = std::move(service);
    }

    // The settings in force. New settings reach a clipboard guard already
    // made: its next copy waits the new delay.
    void setSettings(AppSettings settings);
    const AppSettings &settings() const { return _settings; }

    // Each accessor throws StateError when its service was never registered.
    WindowService &window() const;
    DirectoryProvider &directories() const;
    PreferenceStore &preferences() const;
    UrlOpener &urls() const;
    FileDialogs &fileDialogs() const;
    ClipboardService &clipboard() const;
    AppearanceService &appearance() const;
    TimerService &timers() const;
    SettingsStore &settingsStore() const;
    SessionEvents &sessionEvents() const;
    QrCodec &qrCodec() const;
    ScreenGrabber &screenGrabber() const;
    // The one way the app copies secrets; made on first use from the
    // clipboard, timers and settings then registered, and dropped when any
    // of them is replaced.
    ClipboardGuard &clipboardGuard();
    // The once-a-second tick the live cards share; made on first use from
    // the timers registered then, and dropped when they are replaced.
    SecondTick &secondTick();

    // Drops every service (tests start each case from nothing).
    void clear();

private:
    std::unique_ptr<WindowService> _window;
    std::unique_ptr<DirectoryProvider> _directories;
    std::unique_ptr<PreferenceStore> _preferences;
    std::unique_ptr<UrlOpener> _urls;
    std::unique_ptr<FileDialogs> _fileDialogs;
    std::unique_ptr<ClipboardService> _clipboard;
    std::unique_ptr<AppearanceService> _appearance;
    std::unique_ptr<TimerService> _timers;
    std::unique_ptr<SettingsStore> _settingsStore;
    std::unique_ptr<SessionEvents> _sessionEvents;
    std::unique_ptr<QrCodec> _qrCodec;
    std::unique_ptr<ScreenGrabber> _screenGrabber;
    AppSettings _settings;
    // Last, so that they go before the services they use.
    std::unique_ptr<ClipboardGuard> _clipboardGuard;
    std::unique_ptr<SecondTick> _secondTick;
};

} // namespace pendrel::app
