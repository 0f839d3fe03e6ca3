#include "main/InstanceBeacon.h"

#include "common/Diagnostics.h"
#include "platform/Services.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pendrel::app {

namespace {

constexpr qsizetype requestSize = sizeof(InstanceBeacon::request) - 1;
constexpr qsizetype answerSize = sizeof(InstanceBeacon::answer) - 1;

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

// The socket address of `name`; none when the path does not fit one.
std::optional<sockaddr_un> addressOf(const QString &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

int bindTo(int socket, const sockaddr_un &address)
{
    return ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
}

// Closes its socket when it goes.
struct SocketHandle {
    int fd;
    ~SocketHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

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
    : QObject(parent), _name(std::move(name)), _timers(timers), _activate(std::move(activate))
{
}

InstanceBeacon::~InstanceBeacon()
{
    // Peers still waiting are cut off; their timers go with the table.
    while (!_peers.empty()) {
        const int socket = _peers.begin()->first;
        release(_peers.begin());
        ::close(socket);
    }
    if (_server < 0)
        return;
    _incoming->setEnabled(false);
    ::close(_server);
    // The socket file is this copy's: a later one must not find it.
    ::unlink(QFile::encodeName(_name).constData());
}

bool InstanceBeacon::listen()
{
    const auto fail = [](const QString &reason) {
        diagnostic(
            QStringLiteral("A second start cannot bring this window forward: %1").arg(reason),
            DiagnosticStream::Error);
        return false;
    };
    if (_name.isEmpty())
        return fail(QStringLiteral("there is no runtime folder."));
    const std::optional<sockaddr_un> address = addressOf(_name);
    if (!address)
        return fail(QStringLiteral("the socket path %1 is too long.").arg(_name));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0)
        return fail(qt_error_string(errno));
    int bound = bindTo(server, *address);
    // The caller holds the store's lock, so no running copy serves this
    // name: the file is what a crashed copy left behind.
    if (bound != 0 && errno == EADDRINUSE && ::unlink(address->sun_path) == 0)
        bound = bindTo(server, *address);
    // Owner-only. The runtime folder is the user's own, so nobody else
    // reaches the socket before its mode is set.
    if (bound != 0 || ::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 ||
        ::listen(server, maxPeers) != 0) {
        const QString reason = qt_error_string(errno);
        ::close(server);
        if (bound == 0)
            ::unlink(address->sun_path);
        return fail(reason);
    }
    _server = server;
    _incoming = new QSocketNotifier(server, QSocketNotifier::Read, this);
    connect(_incoming, &QSocketNotifier::activated, this, &InstanceBeacon::acceptPeers);
    return true;
}

void InstanceBeacon::acceptPeers()
{
    for (;;) {
        const int socket = ::accept4(_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none left waiting
        }
        if (_peers.size() >= std::size_t(maxPeers)) {
            ::close(socket);
            continue;
        }
        Peer &peer = _peers[socket];
        peer.readable = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(peer.readable, &QSocketNotifier::activated, this,
                [this, socket] { readFrom(socket); });
        // A peer that sends nothing, or never finishes, must not hold on.
        peer.deadline = _timers.singleShot(readTimeoutMs, [this, socket] { drop(socket); });
        // Bytes may have come with the connection.
        readFrom(socket);
    }
}

void InstanceBeacon::readFrom(int socket)
{
    const auto found = _peers.find(socket);
    if (found == _peers.end())
        return;
    QByteArray &received = found->second.received;
    // One byte more than the request is enough to tell that a peer sent
    // something else; nothing beyond it is ever read.
    char bytes[requestSize + 1];
    const ssize_t got = ::recv(socket, bytes, std::size_t(requestSize + 1 - received.size()), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        // Gone, or failed: either way it asked for nothing.
        drop(socket);
        return;
    }
    received.append(bytes, got);
    const QByteArrayView expected(request, requestSize);
    if (!expected.startsWith(received)) {
        drop(socket);
        return;
    }
    if (received.size() != requestSize)
        return; // the rest of the request may still come
    release(found);
    _activate();
    // A few bytes into an empty socket buffer: the send cannot block.
    ::send(socket, answer, std::size_t(answerSize), MSG_NOSIGNAL);
    ::close(socket);
}

void InstanceBeacon::drop(int socket)
{
    const auto found = _peers.find(socket);
    if (found == _peers.end())
        return;
    release(found);
    ::close(socket);
}

void InstanceBeacon::release(std::map<int, Peer>::iterator peer)
{
    QSocketNotifier *readable = peer->second.readable;
    // The deadline goes first: this may run inside its own callback. The
    // notifier may be inside its own signal, so the event loop deletes it.
    _peers.erase(peer);
    readable->setEnabled(false);
    readable->deleteLater();
}

bool askRunningCopyToActivate(const QString &name, std::chrono::milliseconds timeout)
{
    const std::optional<sockaddr_un> address = addressOf(name);
    if (!address)
        return false;
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        // Non-blocking, so that a copy too busy to take connections cannot
        // hold this one past its time.
        const SocketHandle socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
        if (socket.fd < 0)
            return false;
        if (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) ==
            0) {
            if (::send(socket.fd, InstanceBeacon::request, std::size_t(requestSize),
                       MSG_NOSIGNAL) != requestSize)
                return false;
            QByteArray answer;
            while (answer.size() < answerSize) {
                pollfd readable{socket.fd, POLLIN, 0};
                const int ready = ::poll(&readable, 1, remainingMs(deadline));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0)
                    break;
                char bytes[answerSize];
                const ssize_t got =
                    ::recv(socket.fd, bytes, std::size_t(answerSize - answer.size()), 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                answer.append(bytes, got);
            }
            return answer == QByteArrayView(InstanceBeacon::answer, answerSize);
        }
        if (deadline.hasExpired())
            return false;
        // Nothing listens yet: the running copy may still be starting.
        QThread::msleep(std::min(50, remainingMs(deadline)));
    }
}

} // namespace pendrel::app
