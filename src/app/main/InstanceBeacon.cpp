#include "main/InstanceBeacon.h"

#include "common/Diagnostics.h"
#include "platform/Services.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace pendrel::app {

namespace {

QByteArray requestBytes()
{
    return QByteArray(InstanceBeacon::request);
}
QByteArray answerBytes()
{
    return QByteArray(InstanceBeacon::answer);
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

QString instanceBeaconName(const QString &dataDirectory)
{
    // Qt makes the runtime folder owner-only when it has to create it.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    // One spelling per folder: symbolic links resolved where the folder exists.
    const QFileInfo folder(dataDirectory);
    QString path = folder.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(folder.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QDir(runtime).filePath(QStringLiteral("pendrel-") +
                                  QString::fromLatin1(hash.toHex().left(16)));
}

InstanceBeacon::InstanceBeacon(QString name, TimerService &timers, std::function<void()> activate,
                               QObject *parent)
    : QObject(parent), _name(std::move(name)), _timers(timers), _activate(std::move(activate)),
      _server(new QLocalServer(this))
{
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &InstanceBeacon::acceptPeers);
}

// Here, where TimerHandle is complete. The peers' timers go with the table;
// QObject cuts the sockets' connections to this beacon before the server
// takes them down with it.
InstanceBeacon::~InstanceBeacon() = default;

bool InstanceBeacon::listen()
{
    if (_name.isEmpty()) {
        diagnostic(QStringLiteral("A second start cannot bring this window forward: there is no "
                                  "runtime folder."),
                   DiagnosticStream::Error);
        return false;
    }
    if (_server->listen(_name))
        return true;
    // The caller holds the store's lock, so no running copy serves this
    // name: the file is what a crashed copy left behind.
    if (_server->serverError() == QAbstractSocket::AddressInUseError &&
        QLocalServer::removeServer(_name) && _server->listen(_name))
        return true;
    diagnostic(QStringLiteral("A second start cannot bring this window forward: %1")
                   .arg(_server->errorString()),
               DiagnosticStream::Error);
    return false;
}

void InstanceBeacon::acceptPeers()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        if (_peers.size() >= std::size_t(maxPeers)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Peer &peer = _peers[socket];
        // A peer that sends nothing, or never finishes, must not hold on.
        peer.deadline = _timers.singleShot(readTimeoutMs, [this, socket] { drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // Bytes may have come with the connection.
        readFrom(socket);
    }
}

void InstanceBeacon::readFrom(QLocalSocket *socket)
{
    const auto found = _peers.find(socket);
    if (found == _peers.end())
        return;
    QByteArray &received = found->second.received;
    const QByteArray expected = requestBytes();
    // One byte more than the request is enough to tell that a peer sent
    // something else; nothing beyond it is ever read.
    received += socket->read(expected.size() + 1 - received.size());
    if (!expected.startsWith(received)) {
        drop(socket);
        return;
    }
    if (received != expected)
        return; // the rest of the request may still come
    _peers.erase(found);
    disconnect(socket, nullptr, this, nullptr);
    _activate();
    socket->write(answerBytes());
    // Closes once the answer is written.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
}

void InstanceBeacon::drop(QLocalSocket *socket)
{
    const auto found = _peers.find(socket);
    if (found == _peers.end())
        return;
    // The deadline goes first: this may run inside its own callback.
    _peers.erase(found);
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

bool askRunningCopyToActivate(const QString &name, std::chrono::milliseconds timeout)
{
    if (name.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(remainingMs(deadline))) {
            const QByteArray expected = answerBytes();
            socket.write(requestBytes());
            QByteArray answer;
            while (answer.size() < expected.size() &&
                   (socket.bytesAvailable() > 0 || socket.waitForReadyRead(remainingMs(deadline))))
                answer += socket.read(expected.size() - answer.size());
            return answer == expected;
        }
        if (deadline.hasExpired())
            return false;
        // Nothing listens yet: the running copy may still be starting.
        QThread::msleep(std::min(50, remainingMs(deadline)));
    }
}

} // namespace pendrel::app
