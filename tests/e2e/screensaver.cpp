// Stands in for the desktop's screen saver on the session bus: takes the name
// org.freedesktop.ScreenSaver and, half a second later (a desktop's screen
// saver owns its name long before the session locks), announces
// ActiveChanged(true). Exits 1 when the name is not to be had.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
        return 1;
    QTimer::singleShot(500, [&bus] {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        signal << true;
        if (!bus.send(signal))
            QCoreApplication::exit(1);
        // The message leaves from the event loop.
        QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
    });
    return QCoreApplication::exec();
}
