#pragma once
// The Qt implementations of the app's platform services, registered by the
// host before the app's entry runs.

#include "config/AppSettings.h"
#include "files/IniFile.h"
#include "platform/Services.h"

#include <QMap>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QDBusVariant;
class QWidget;

namespace pendrel::host {

class MainHostWindow;

using namespace pendrel::app;

class QtWindowService final : public WindowService {
public:
    explicit QtWindowService(MainHostWindow *window) : _window(window) {}
    void setTitle(const QString &title) override;
    void setMinimumSize(int width, int height) override;
    void setMaximumSize(int width, int height) override;

private:
    MainHostWindow *_window;
};

class QtDirectoryProvider final : public DirectoryProvider {
public:
    // Creates the folder (owner-only) when it is missing.
    QString applicationSupportDirectory() override;
};

// settings.ini: the settings a user changes in the app are stored over the
// file's, every other key kept, the file replaced whole and owner-only.
class IniSettingsStore final : public SettingsStore {
public:
    explicit IniSettingsStore(const QString &path);
    std::optional<QString> save(const AppSettings &settings) override;

private:
    IniFile _file;
};

class QtUrlOpener final : public UrlOpener {
public:
    void openUrl(const QUrl &url) override;
};

class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget *parent) : _parent(parent) {}
    std::optional<QString> saveFile(const QString &prompt, const QString &suggestedName) override;
    std::optional<QString> openFile(const QString &prompt) override;

private:
    QWidget *_parent;
};

// The system clipboard. Whether the secret is still there is told by the
// identity of the data handed to Qt: Qt deletes that data as soon as anything
// else is copied, here or in another program, and the guarded pointer then
// turns null.
class QtClipboard final : public ClipboardService {
public:
    void setSecretText(const QString &text) override;
    bool holdsSecret() const override;
    void clear() override;
    QImage image() const override;
    QString text() const override;

private:
    QPointer<const QMimeData> _secret;
};

// Each screen through QScreen::grabWindow(0); platforms that refuse (Wayland)
// give null grabs, which are dropped.
class QtScreenGrabber final : public ScreenGrabber {
public:
    std::vector<QImage> grabScreens() override;
};

// Dark or light as the desktop says: the desktop portal's colour-scheme
// preference, else the lightness of the application palette, which is the
// system's whenever the app asks without a portal (at start, and after the
// platform replaced the app's palette). Changes of the portal's preference
// reach the listener while the app runs.
class DesktopAppearance final : public QObject, public AppearanceService {
    Q_OBJECT
public:
    DesktopAppearance();
    bool isDarkMode() const override;
    void setChangeListener(std::function<void()> listener) override;

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    std::function<void()> _listener;
    // The scheme the portal last announced; until it announces one, the
    // portal is asked.
    std::optional<bool> _announcedDark;
};

// The desktop's news that its user stepped away, heard on D-Bus: the screen
// saver's ActiveChanged(true) on the session bus; logind's PrepareForSleep(true)
// and the Lock signal of Pendrel's login session on the system bus. A missing
// bus or service is silence. The session's object path is asked for without
// waiting for the answer, so nothing here blocks the UI thread on a service.
class DesktopSessionEvents final : public QObject, public SessionEvents {
    Q_OBJECT
public:
    DesktopSessionEvents();
    void setLockListener(std::function<void()> listener) override;

private Q_SLOTS:
    void screenSaverActiveChanged(bool active);
    void prepareForSleep(bool sleeping);
    void sessionLocked();

private:
    void findSession();
    void findGraphicalSession();
    void listenToSession(const QString &path);
    void tell();

    std::function<void()> _listener;
};

class QtTimerService final : public TimerService {
public:
    std::unique_ptr<TimerHandle> singleShot(int milliseconds,
                                            std::function<void()> callback) override;
};

} // namespace pendrel::host
