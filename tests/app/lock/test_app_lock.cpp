// When the app asks to be locked: after the idle minutes without input, at
// once when the desktop locks, and only while it is watching.

#include "FakeServices.h"

#include "stores/AppLock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// In milliseconds, so 5 * minute - 1 is 299,999, the last moment before a five-minute lock is due.
constexpr qint64 minute = 60'000;

// Runs AppLock on a clock that the tests move by hand and counts its lock requests. The timed
// tests stop one millisecond short of the expected lock and then step over it, so a lock that
// comes early fails as surely as one that comes late. A request also ends the watching, so another
// lock needs a new watch().
class IdleLock : public ::testing::Test {
protected:
    void setMinutes(int minutes)
    {
        // Changes a copy and hands the whole back, so the other settings keep their values.
        AppSettings settings = Services::instance().settings();
        settings.autoLockMinutes = minutes;
        Services::instance().setSettings(settings);
    }
    int locks() const { return static_cast<int>(requests.count()); }

    AppTestEnvironment env;
    AppLock lock;
    // Declared after the lock because its initializer connects to it.
    QSignalSpy requests{&lock, &AppLock::lockRequested};
};

} // namespace

TEST_F(IdleLock, LocksOnceWhenTheIdleMinutesHaveRunOut)
{
    lock.watch(); // default: 5 minutes
    env.time->advance(5 * minute - 1);
    EXPECT_EQ(locks(), 0);
    env.time->advance(1);
    EXPECT_EQ(locks(), 1);
    EXPECT_FALSE(lock.isWatching());
    env.time->advance(60 * minute);
    EXPECT_EQ(locks(), 1);
}

TEST_F(IdleLock, InputPutsTheLockOffWithoutATimerPerInput)
{
    lock.watch();
    env.time->advance(4 * minute);
    for (int i = 0; i < 100; ++i)
        lock.noteInput();
    EXPECT_EQ(env.time->pendingTimers(), 1);
    // The last input came at minute 4, so the lock is now due at minute 9, not 5.
    env.time->advance(5 * minute - 1);
    EXPECT_EQ(locks(), 0);
    env.time->advance(1);
    EXPECT_EQ(locks(), 1);
}

TEST_F(IdleLock, ZeroMinutesNeverLocks)
{
    setMinutes(0);
    lock.watch();
    env.time->advance(24 * 60 * minute);
    EXPECT_EQ(locks(), 0);
    EXPECT_EQ(env.time->pendingTimers(), 1) << "one timer, which looks again later";
}

TEST_F(IdleLock, AChangeOfTheMinutesTakesEffectWhileIdle)
{
    const struct {
        int before, after;
        qint64 changeAt, lockedAt; // since the last input
    } cases[] = {
        {5, 1, 2 * minute, 3 * minute}, // shorter: locks at the next look
        {0, 2, 10 * minute, 11 * minute},
        {1, 10, 0, 10 * minute}, // longer: waits the rest
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " to " << c.after);
        setMinutes(c.before);
        // The spy and the lock are shared by all cases, so each one starts with no requests and a
        // fresh idle count.
        lock.stop();
        requests.clear();
        lock.watch();
        env.time->advance(c.changeAt);
        setMinutes(c.after);
        // For 5 to 1 this advances 59,999 ms from minute 2: one idle minute has already passed,
        // yet the lock comes only at minute 3.
        env.time->advance(c.lockedAt - c.changeAt - 1);
        EXPECT_EQ(locks(), 0);
        env.time->advance(1);
        EXPECT_EQ(locks(), 1);
    }
}

TEST_F(IdleLock, TheDesktopsLockLocksAtOnceWhileWatchingOnly)
{
    env.sessionEvents->lockSession();
    EXPECT_EQ(locks(), 0);

    lock.watch();
    env.sessionEvents->lockSession();
    EXPECT_EQ(locks(), 1);
    EXPECT_FALSE(lock.isWatching());
    EXPECT_EQ(env.time->pendingTimers(), 0);
    env.sessionEvents->lockSession();
    EXPECT_EQ(locks(), 1);
}

TEST_F(IdleLock, StoppedItAsksNothingAndWatchedAgainItCountsFromThen)
{
    lock.watch();
    env.time->advance(4 * minute);
    lock.stop();
    // Input while stopped must not start the watching again.
    lock.noteInput();
    env.time->advance(60 * minute);
    EXPECT_EQ(locks(), 0);
    lock.watch();
    lock.watch(); // a second call changes nothing
    env.time->advance(5 * minute - 1);
    EXPECT_EQ(locks(), 0);
    env.time->advance(1);
    EXPECT_EQ(locks(), 1);
}
