/*
 * Turns the app's service calls into Qt calls, and on a D-Bus desktop into talk with the portal,
 * the screen saver and logind. Most classes pass a call straight on and keep a pointer or a
 * listener at most. Appearance and session events also run the other way: their constructors
 * subscribe to signals, which later arrive in a slot, are filtered there and end in the one stored
 * listener. A signal that comes before a listener is set calls nobody, though the appearance class
 * still remembers the announced scheme.
 */
#include "QtServices.h"

#include "MainHostWindow.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "config/IniPreferenceStore.h"
#include "config/UserFolders.h"
#include "io/FileSystem.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

namespace pendrel::host {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
// Group and key pick one setting out of all the portal holds. The read sends them and the signal's
// slot compares with them, so both speak of the same preference.
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Passed both as the service and as the interface name, since the two are spelt alike.
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");

// The portal's colour-scheme value, wrapped in one or two variants: 1 means
// dark, 0 (no preference) and 2 (light) mean light.
bool prefersDark(QVariant value)
{
    // Peels off as many wrappers as there are: a read's answer can take two rounds, while the
    // signal's slot has already taken the outer one off.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // toUInt() gives 0 for a value that is no number, so an unexpected type counts as light.
    return value.toUInt() == 1;
}

// A one-shot timer that lives as long as its handle: dropping the handle before the timeout
// cancels the callback.
class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(int milliseconds, std::function<void()> callback) : _timer(new QTimer)
    {
        _timer->setSingleShot(true);
        // The timer is also the context object, so the connection, and with it whatever the
        // callback captured, goes when the timer is deleted.
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(callback));
        _timer->start(milliseconds);
    }
    ~QtTimerHandle() override
    {
        // The handle may die inside its own callback: let the timer go later.
        _timer->stop();
        // The timer is deleted once control is back in the event loop; being stopped, it cannot
        // fire in between.
        _timer->deleteLater();
    }

private:
    // Owned by the handle and without a parent. A smart pointer with a plain delete would destroy
    // it in the middle of its own signal.
    QTimer *_timer;
};

} // namespace

void QtWindowService::setTitle(const QString &title)
{
    _window->setWindowTitle(title);
}

void QtWindowService::setMinimumSize(int width, int height)
{
    // Capped at the screen, so that a small or scaled screen shows the whole
    // window.
    _window->setMinimumSize(
        _window->fitToScreen(_window->size(), QSize(width, height)).minimumSize);
}

void QtWindowService::setMaximumSize(int width, int height)
{
    // A negative side means no limit, which Qt writes as QWIDGETSIZE_MAX: (-1, 600) leaves the
    // width free and caps the height at 600. Zero is a real limit and is passed on.
    _window->setMaximumSize(width < 0 ? QWIDGETSIZE_MAX : width,
                            height < 0 ? QWIDGETSIZE_MAX : height);
}

QString QtDirectoryProvider::applicationSupportDirectory()
{
    return applicationDataDirectory();
}

IniSettingsStore::IniSettingsStore(const QString &path) : _file(systemFileSystem(), path) {}

// Gives nothing on success and a sentence for the user on failure. Only PendrelError is turned
// into text; other exceptions, such as std::bad_alloc, reach the caller.
std::optional<QString> IniSettingsStore::save(const AppSettings &settings)
{
    try {
        // What update() returns is only handed to the report: the save still counts as done, and
        // it takes an exception to make it fail.
        reportUnsyncedFolder(_file.update(settings.userValues()));
    } catch (const PendrelError &error) {
        return QStringLiteral("The settings could not be saved. %1").arg(error.message());
    }
    return std::nullopt;
}

void QtUrlOpener::openUrl(const QUrl &url)
{
    // The caller gets no answer, so a refusal by the desktop shows only as a diagnostic.
    if (!QDesktopServices::openUrl(url))
        diagnostic(QStringLiteral("Could not open %1").arg(url.toString()));
}

std::optional<QString> QtFileDialogs::saveFile(const QString &prompt, const QString &suggestedName)
{
    // Folder and name go in as one path: the dialog opens in the folder and fills in the name.
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(_parent, prompt, start);
    // Qt answers a cancelled dialog with an empty string; callers see nullopt instead and need no
    // check for an empty path.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtFileDialogs::openFile(const QString &prompt)
{
    const QString path = QFileDialog::getOpenFileName(_parent, prompt);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void QtClipboard::setSecretText(const QString &text)
{
    // Has no owner until setMimeData() takes it over. The hints are added before that, so that the
    // text is never on the clipboard without them.
    auto *data = new QMimeData;
    data->setText(text);
    // Clipboard managers that honour these hints keep no copy of the code.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#if defined(Q_OS_WIN)
    // Kept out of the clipboard history and the cloud clipboard; the values
    // are little-endian DWORDs.
    const QByteArray no(4, '\0');
    // This type name makes Qt publish the bytes under the native Windows format named in `value`.
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContent"
                                 "FromMonitorProcessing\""),
                  QByteArrayLiteral("1"));
    // Four zero bytes make the DWORD 0, which here means no.
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""), no);
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), no);
#elif defined(Q_OS_MACOS)
    data->setData(QStringLiteral("application/x-nspasteboard-concealed-type"),
                  QByteArrayLiteral("secret"));
    data->setData(QStringLiteral("application/x-nspasteboard-transient-type"), QByteArray());
#endif
    QGuiApplication::clipboard()->setMimeData(data);
    // Only watches the data, which the clipboard owns from here on; deleting it through this
    // pointer would free it twice.
    _secret = data;
}

bool QtClipboard::holdsSecret() const
{
    // The null test comes first because mimeData() may be null too, and two nulls would compare
    // equal. The data is compared by identity, not by text: the same digits copied by another
    // program are not this secret.
    return _secret && QGuiApplication::clipboard()->mimeData() == _secret.data();
}

void QtClipboard::clear()
{
    // Empties the clipboard whatever it holds. A caller that wants to remove nothing but the
    // secret has to ask holdsSecret() first.
    QGuiApplication::clipboard()->clear();
}

QImage QtClipboard::image() const
{
    return QGuiApplication::clipboard()->image();
}

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

std::vector<QImage> QtScreenGrabber::grabScreens()
{
    std::vector<QImage> images;
    for (QScreen *screen : QGuiApplication::screens()) {
        QImage image = screen->grabWindow(0).toImage();
        // Dropped grabs make the list shorter than the list of screens, even empty, so an index
        // here does not tell which screen an image came from.
        if (!image.isNull() && !image.size().isEmpty())
            images.push_back(std::move(image));
    }
    return images;
}

// Qt finds the slot by its signature as text at run time: after a rename or a changed parameter
// this would still compile, but no signal would arrive.
DesktopAppearance::DesktopAppearance()
{
    // Without a session bus or portal nothing is heard here; the app still
    // notices a palette the platform puts in place of its own.
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalSettings,
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(settingChanged(QString, QString, QDBusVariant)));
}

bool DesktopAppearance::isDarkMode() const
{
    // An announced scheme wins over the portal and the palette, and spares the blocking read from
    // then on.
    if (_announcedDark)
        return *_announcedDark;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                           portalSettings, QStringLiteral("Read"));
        call << appearanceGroup << colorSchemeKey;
        // Waits at most 500 ms on the calling thread. A timeout or a missing portal comes back as
        // an error message, and the palette decides.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return prefersDark(reply.arguments().constFirst());
    }
    // Lightness runs from 0 to 255: a window colour of (30, 30, 30) has 30 and is dark, (240, 240,
    // 240) has 240 and is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Holds one listener: a second call replaces the first, and an empty function ends the calls.
void DesktopAppearance::setChangeListener(std::function<void()> listener)
{
    _listener = std::move(listener);
}

void DesktopAppearance::settingChanged(const QString &group, const QString &key,
                                       const QDBusVariant &value)
{
    // The portal sends the changes of its other settings through the same signal.
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    // The signal carries the new value: no blocking read on the UI thread.
    _announcedDark = prefersDark(value.variant());
    // The new scheme is stored by now, so a listener that asks isDarkMode() gets it without a
    // D-Bus call.
    if (_listener)
        _listener();
}

DesktopSessionEvents::DesktopSessionEvents()
{
    // Signals are taken from the services' owners only. Desktops publish the
    // screen saver under one path or the other, some under both; a second
    // lock while one is under way changes nothing.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        for (const QString &path :
             {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
            session.connect(screenSaverService, path, screenSaverService,
                            QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActiveChanged(bool)));
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"),
                       this, SLOT(prepareForSleep(bool)));
        // Asked last and answered later: until the answer is in, the Lock signal is not heard, but
        // the subscriptions above already work.
        findSession();
    }
}

void DesktopSessionEvents::setLockListener(std::function<void()> listener)
{
    _listener = std::move(listener);
}

void DesktopSessionEvents::findSession()
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager,
                                                       QStringLiteral("GetSessionByPID"));
    // The method takes an unsigned 32-bit number. applicationPid() is 64-bit, and D-Bus does not
    // convert between the two.
    call << quint32(QCoreApplication::applicationPid());
    // As a child of this object the watcher dies with it, so no answer can reach a destroyed
    // listener.
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                // False for an error and also for an answer of another type.
                if (reply.isValid())
                    listenToSession(reply.value().path());
                else
                    findGraphicalSession();
            });
}

void DesktopSessionEvents::findGraphicalSession()
{
    // A program the desktop starts often runs outside any login session (in
    // a scope of the user's service manager): the user's graphical session
    // stands in for its own.
    QDBusMessage call = QDBusMessage::createMethodCall(
        login1Service, QStringLiteral("/org/freedesktop/login1/user/self"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.User") << QStringLiteral("Display");
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                // The last resort has failed: Lock stays unheard, while sleep and the screen saver
                // are still reported.
                if (!reply.isValid())
                    return;
                // The session's id and object path, (so); anything else is ignored.
                const QVariant value = reply.value().variant();
                // QtDBus hands over a structure it has no registered type for as an undecoded
                // QDBusArgument.
                if (!value.canConvert<QDBusArgument>())
                    return;
                const auto display = value.value<QDBusArgument>();
                if (display.currentSignature() != QLatin1String("(so)"))
                    return;
                // Not used, but fields come out in order, so the id has to be read to get to the
                // path.
                QString id;
                QDBusObjectPath path;
                display.beginStructure();
                display >> id >> path;
                display.endStructure();
                listenToSession(path.path());
            });
}

void DesktopSessionEvents::listenToSession(const QString &path)
{
    // logind answers "/" for no session.
    if (path.isEmpty() || path == QLatin1String("/"))
        return;
    // Bound to this one object path, so that the locking of other sessions is not taken for ours.
    QDBusConnection::systemBus().connect(login1Service, path, login1Session, QStringLiteral("Lock"),
                                         this, SLOT(sessionLocked()));
}

void DesktopSessionEvents::screenSaverActiveChanged(bool active)
{
    if (active)
        tell();
}

void DesktopSessionEvents::prepareForSleep(bool sleeping)
{
    // logind sends true before the sleep and false after waking; only the first is news.
    if (sleeping)
        tell();
}

void DesktopSessionEvents::sessionLocked()
{
    tell();
}

// All three slots end here, and the listener is not told which. One locking can call it several
// times, for instance when a desktop signals under both screen saver paths.
void DesktopSessionEvents::tell()
{
    if (_listener)
        _listener();
}

// The caller has to keep the handle: if the result is discarded, the timer is stopped at once and
// the callback never runs.
std::unique_ptr<TimerHandle> QtTimerService::singleShot(int milliseconds,
                                                        std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(milliseconds, std::move(callback));
}

} // namespace pendrel::host
