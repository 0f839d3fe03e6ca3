/*
 * Exercises the beacon through real local sockets in a temporary folder, while its timeouts run on
 * a fake clock that moves when a test advances it. A peer sends the line "activate", gets "ok"
 * back and is disconnected, and the callback counts one activation; anything else is dropped
 * without an answer. The beacon works from the event loop of the test's own thread, so the
 * blocking client runs in a second thread and each wait here keeps the loop turning. listen() has
 * to succeed before a peer can connect, though an ask may begin earlier and wait for it.
 */
#include "FakeServices.h"

#include "common/Diagnostics.h"
#include "main/InstanceBeacon.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

using namespace pendrel::app;
using namespace pendrel::test;
using namespace std::chrono_literals;

namespace {

class InstanceBeaconTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.isValid()); }

    // Asks from another thread, as a second copy would from its own process:
    // the beacon answers from this thread's event loop meanwhile.
    bool ask(
        std::chrono::milliseconds timeout, const std::function<void()> &meanwhile = [] {})
    {
        // Written by the client thread and read after wait() has returned, so the two accesses
        // cannot overlap. The thread refers to locals of this function and must end before it
        // returns.
        bool answered = false;
        std::unique_ptr<QThread> client(
            QThread::create([&] { answered = askRunningCopyToActivate(name, timeout); }));
        client->start();
        meanwhile();
        // Waiting this way runs the event loop, and with it the beacon. A plain wait() here would
        // block the thread that has to answer, and the ask would run into its timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->isFinished(); }, 10'000));
        client->wait();
        return answered;
    }

    // A peer in this thread that sends `bytes` and is left connected.
    std::unique_ptr<QLocalSocket> connectAndSend(const QByteArray &bytes)
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(name);
        EXPECT_TRUE(socket->waitForConnected(1000));
        socket->write(bytes);
        // Sends what the socket takes without blocking. The rest of a large message, such as the 1
        // MiB case, follows while the event loop runs.
        socket->flush();
        return socket;
    }

    // The socket notices the other end closing while events are processed, so the state is polled
    // with the loop running. False means still connected after 5 seconds.
    static bool dropped(QLocalSocket &socket)
    {
        return QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                               5000);
    }

    // The order of these members matters: the name needs the folder, and the beacon needs the
    // name, the clock and the counter. Destruction runs in reverse, so the beacon goes while its
    // folder still exists.
    QTemporaryDir runtime;
    QString name = runtime.filePath(QStringLiteral("beacon"));
    FakeTime time;
    int activations = 0;
    InstanceBeacon beacon{name, time, [this] { ++activations; }};
};

} // namespace

TEST_F(InstanceBeaconTest, TheRequestIsAnsweredAndBringsTheWindowForward)
{
    ASSERT_TRUE(beacon.listen());
    // Only its user may reach the socket.
    EXPECT_EQ(QFileInfo(name).permissions() & QFileDevice::Permissions(0x0077),
              QFileDevice::Permissions());

    EXPECT_TRUE(ask(5s));
    EXPECT_EQ(activations, 1);

    // A request that arrives in pieces is still the request.
    auto socket = connectAndSend("acti");
    // Gives the beacon time to read the first piece by itself. Written back to back, both pieces
    // could arrive as one.
    QTest::qWait(50);
    socket->write("vate\n");
    // Three bytes are the whole answer, "ok" and the line break, so readAll() cannot catch half of
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->bytesAvailable() >= 3; }, 5000));
    EXPECT_EQ(socket->readAll(), QByteArray("ok\n"));
    EXPECT_EQ(activations, 2);
    EXPECT_TRUE(dropped(*socket));
    // Answered peers leave no read timeout behind.
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(InstanceBeaconTest, AnythingButTheExactRequestIsDroppedUnanswered)
{
    ASSERT_TRUE(beacon.listen());
    // Near misses: another word, other case, a carriage return, bytes after the line break, a
    // second request, a long run without a line break, and a zero byte. The last one passes its
    // length, 10, because the text would otherwise end at the zero.
    const QByteArray cases[] = {
        "hello\n",
        "Activate\n",
        "activate\r\n",
        "activate\nmore",
        "activate\nactivate\n",
        QByteArray(1 << 20, 'a'),
        QByteArray("activate\0\n", 10),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        auto socket = connectAndSend(bytes);
        // At once: no timer has to run out first.
        EXPECT_TRUE(dropped(*socket));
        EXPECT_TRUE(socket->readAll().isEmpty());
        EXPECT_EQ(time.pendingTimers(), 0);
    }
    EXPECT_EQ(activations, 0);
}

TEST_F(InstanceBeaconTest, SilentPeersAreDroppedWhenTheirTimeRunsOutAndNeverBlockTheRequest)
{
    ASSERT_TRUE(beacon.listen());
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    // Fills every place. The first peer has sent the whole word without its line break, which is
    // still an unfinished request.
    for (int i = 0; i < InstanceBeacon::maxPeers; ++i)
        silent.push_back(connectAndSend(i == 0 ? QByteArray("activate") : QByteArray()));
    // One pending timer per peer shows that the beacon has accepted them all. Until then, the
    // extra peer might not be the one too many.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return time.pendingTimers() == InstanceBeacon::maxPeers; }, 5000));

    // One peer too many is turned away as it comes.
    auto extra = connectAndSend({});
    EXPECT_TRUE(dropped(*extra));

    // One millisecond short of the limit; the short wait after it would let a premature close show
    // up.
    time.advance(InstanceBeacon::readTimeoutMs - 1);
    QTest::qWait(20);
    for (const auto &socket : silent)
        EXPECT_EQ(socket->state(), QLocalSocket::ConnectedState);
    time.advance(1);
    for (const auto &socket : silent) {
        EXPECT_TRUE(dropped(*socket));
        EXPECT_TRUE(socket->readAll().isEmpty());
    }
    EXPECT_EQ(activations, 0);

    // The dropped peers have given their places back, so a proper request gets through.
    EXPECT_TRUE(ask(5s));
    EXPECT_EQ(activations, 1);
}

TEST_F(InstanceBeaconTest, PeersStillWaitingCloseWithTheBeacon)
{
    // A beacon of its own, so that the test can destroy it halfway. The fixture's beacon does not
    // listen here.
    auto closing = std::make_unique<InstanceBeacon>(name, time, [this] { ++activations; });
    ASSERT_TRUE(closing->listen());
    auto socket = connectAndSend("acti");
    // The timer proves that the peer was accepted. Otherwise the beacon could go before it knew of
    // the connection, and the checks below would show less.
    ASSERT_TRUE(QTest::qWaitFor([&] { return time.pendingTimers() == 1; }, 5000));

    closing.reset();
    EXPECT_EQ(time.pendingTimers(), 0);
    EXPECT_TRUE(dropped(*socket));
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_EQ(activations, 0);
}

TEST_F(InstanceBeaconTest, WithoutAServerTheAskFailsOnceItsTimeIsUp)
{
    EXPECT_FALSE(ask(100ms));

    // A socket file that nobody serves, as a crashed copy leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    // Strictly less, which leaves room for the terminating zero that the zeroed structure already
    // holds.
    ASSERT_LT(std::size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    // Closing a Unix socket does not remove its path, so the file is still there with nobody
    // behind it.
    ASSERT_TRUE(QFileInfo::exists(name));
    EXPECT_FALSE(ask(100ms));

    // The copy that holds the lock takes the place over.
    ASSERT_TRUE(beacon.listen());
    EXPECT_TRUE(ask(5s));
    EXPECT_EQ(activations, 1);
}

TEST_F(InstanceBeaconTest, AnAskWaitsForACopyThatIsStillStarting)
{
    // The running copy holds the lock but listens only once its window is up.
    EXPECT_TRUE(ask(10s, [&] {
        // During this time the client finds no server, so it has to keep trying within its 10
        // seconds.
        QTest::qWait(200);
        ASSERT_TRUE(beacon.listen());
    }));
    EXPECT_EQ(activations, 1);
}

TEST_F(InstanceBeaconTest, AFailureToListenIsLoggedAndLeavesTheAppAlone)
{
    QStringList lines;
    pendrel::setDiagnosticSink(
        [&](pendrel::DiagnosticStream, const QString &line) { lines << line; });
    // The sink refers to the local list. This guard is declared after the list and so runs before
    // the list is destroyed.
    const auto restore = qScopeGuard([] { pendrel::setDiagnosticSink(nullptr); });

    // The parent folder does not exist, so the socket cannot be created.
    InstanceBeacon homeless(runtime.filePath(QStringLiteral("missing/beacon")), time, [] {});
    EXPECT_FALSE(homeless.listen());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A second start cannot bring")));
}

TEST(InstanceBeaconName, IsOnePerDataFolderInTheRuntimeFolder)
{
    QTemporaryDir runtime, data;
    // Keeps a variable that was not set apart from one set to an empty value, so that the guard
    // can restore either state, even when an assertion ends the test early.
    const std::optional<QByteArray> saved = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                                ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                                                : std::nullopt;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&] {
        if (saved)
            qputenv("XDG_RUNTIME_DIR", *saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("a/Pendrel")));
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("b/Pendrel")));

    const QString a = instanceBeaconName(data.filePath(QStringLiteral("a/Pendrel")));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
    EXPECT_NE(a, instanceBeaconName(data.filePath(QStringLiteral("b/Pendrel"))));
    // Another spelling of the same folder reaches the same copy.
    ASSERT_TRUE(
        QFile::link(data.filePath(QStringLiteral("a")), data.filePath(QStringLiteral("c"))));
    EXPECT_EQ(a, instanceBeaconName(data.filePath(QStringLiteral("c/Pendrel"))));
    // The parent step and the trailing slash must be resolved before the name is formed.
    EXPECT_EQ(a, instanceBeaconName(data.filePath(QStringLiteral("b/../a/Pendrel/"))));
}
