#pragma once
// Lets a second start of Pendrel bring the running copy's window forward: the
// copy that holds the account store listens on a per-user Unix socket, and a
// later copy that finds the store locked asks it, over that socket, to
// activate its window. The store's lock stays the only authority over who
// opens the store; the socket only carries that one request. The socket is
// served from the event loop through socket notifiers, so that the app loads
// no networking library for it.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace pendrel::app {

class TimerHandle;
class TimerService;

// The socket of the copy serving the account store in `dataDirectory`: a path
// in the user's runtime folder, named after a short hash of the folder's
// absolute path, so that copies with different data folders never reach each
// other. Empty when the user has no runtime folder.
QString instanceBeaconName(const QString &dataDirectory);

// The listening side, owned by the running copy for its whole life.
class InstanceBeacon final : public QObject {
    Q_OBJECT
public:
    // The one request a peer may send, and the answer it gets.
    static constexpr char request[] = "activate\n";
    static constexpr char answer[] = "ok\n";
    // How long a peer has to send its request; a one-shot timer of `timers`.
    static constexpr int readTimeoutMs = 1000;
    // More peers than this at once are turned away as they come.
    static constexpr int maxPeers = 8;

    // Serves `name`; `activate` brings the window forward on each valid
    // request and does nothing else. `timers` must outlive the beacon.
    InstanceBeacon(QString name, TimerService &timers, std::function<void()> activate,
                   QObject *parent = nullptr);
    ~InstanceBeacon() override;

    // Starts listening, owner-only. Call it only while holding the account
    // store's lock: a socket file already at `name` can then only be left by
    // a copy that crashed, and is replaced. Returns false, after logging why,
    // when the beacon cannot listen; the app works on without it.
    bool listen();

private:
    struct Peer {
        QByteArray received;
        QSocketNotifier *readable = nullptr;
        std::unique_ptr<TimerHandle> deadline;
    };

    void acceptPeers();
    void readFrom(int socket);
    void drop(int socket);
    // Forgets the peer, whose socket is then the caller's to close.
    void release(std::map<int, Peer>::iterator peer);

    QString _name;
    TimerService &_timers;
    std::function<void()> _activate;
    // The listening socket, -1 until listen() succeeds, and its notifier.
    int _server = -1;
    QSocketNotifier *_incoming = nullptr;
    // The peers by their sockets.
    std::map<int, Peer> _peers;
};

// Asks the copy serving `name` to bring its window forward and waits up to
// `timeout` for its answer, trying again while nothing listens yet (the copy
// may be between taking the lock and listening). True when it answered.
// Blocks the calling thread; meant for a start that found the store locked.
bool askRunningCopyToActivate(const QString &name, std::chrono::milliseconds timeout);

} // namespace pendrel::app
