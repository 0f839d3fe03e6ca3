// The tick the live cards share: at each turn of the wall clock's second, one
// timer for every waiter, and no timer at all while nobody waits.

#include "FakeServices.h"

#include "platform/SecondTick.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Its last three digits are zero, so an offset added to it is also the distance into the second:
// start + 300 is 300 ms in.
constexpr qint64 start = 1'700'000'000'000; // a whole second

// One FakeTime acts as both the clock and the timer service, so moving it forward also fires what
// has come due. It is declared before the tick, which is built on it and must be destroyed first.
class SecondTickTest : public ::testing::Test {
protected:
    SecondTickTest() { setClock(time); }
    ~SecondTickTest() override { setClock(nullptr); }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(start);
    SecondTick tick{*time};
};

// Timers that fire when the test says, whatever the clock says then: a
// platform timer may fire a little early or late.
class HandFiredTimers final : public TimerService {
public:
    // Records the delay and keeps the newest callback, replacing an earlier one. The handle is a
    // bare one with no link to the callback, so dropping it cancels nothing here.
    std::unique_ptr<TimerHandle> singleShot(int milliseconds,
                                            std::function<void()> callback) override
    {
        delays.push_back(milliseconds);
        _callback = std::move(callback);
        return std::make_unique<TimerHandle>();
    }
    // Empties the slot before calling, because the callback may arm the next timer through
    // singleShot; clearing it afterwards would lose that one. With nothing armed the call throws
    // std::bad_function_call.
    void fire() { std::exchange(_callback, nullptr)(); }

    std::vector<int> delays;

private:
    std::function<void()> _callback;
};

} // namespace

TEST_F(SecondTickTest, TheFirstTickComesAtTheNextTurnOfTheSecond)
{
    // The time is not reset between rounds. Each round ends on a whole second, so the next offset
    // again counts from a turn. With 0 the wait lasts a full second instead of ending at once.
    for (const qint64 into : {0, 1, 400, 999}) {
        SCOPED_TRACE(into);
        time->advance(into);
        int ticks = 0;
        // The handle has to be kept, since dropping it cancels the wait.
        const auto wait = tick.nextTick([&ticks] { ++ticks; });
        const qint64 toTurn = 1000 - into;
        time->advance(toTurn - 1);
        EXPECT_EQ(ticks, 0);
        time->advance(1);
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(time->nowMillis() % 1000, 0);
        EXPECT_EQ(time->pendingTimers(), 0) << "nobody waits any more";
    }
}

TEST_F(SecondTickTest, WaitersShareOneTimerAndWaitsBegunInATickAreForTheNext)
{
    std::vector<QString> heard;
    std::unique_ptr<TimerHandle> first;
    std::unique_ptr<TimerHandle> second;
    std::unique_ptr<TimerHandle> third;
    // The first waits again from its callback and cancels the third's wait.
    std::function<void()> firstTick = [&] {
        heard.push_back(QStringLiteral("first"));
        // Replaces the handle of the very wait being served, so the tick must cope with that
        // handle going away during its own callback.
        first = tick.nextTick(firstTick);
        third.reset();
    };
    first = tick.nextTick(firstTick);
    second = tick.nextTick([&] { heard.push_back(QStringLiteral("second")); });
    third = tick.nextTick([&] { heard.push_back(QStringLiteral("third")); });
    EXPECT_EQ(time->pendingTimers(), 1);
    EXPECT_EQ(tick.waiting(), 3);

    // One tick serves the first and then the second; the third is cancelled before its turn. What
    // still waits is the wait the first began in its callback, which must not run in this same
    // tick.
    time->advance(1000);
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(tick.waiting(), 1);

    time->advance(1000);
    EXPECT_EQ(heard.size(), 3U);
    first.reset();
    EXPECT_EQ(time->pendingTimers(), 0) << "the last wait cancelled stops the timer";
    time->advance(5000);
    EXPECT_EQ(heard.size(), 3U);
}

TEST(SecondTick, AnEarlyOrLateTimerKeepsTheTicksOnTheTurnsOfTheSecond)
{
    const auto clock = std::make_shared<ManualClock>();
    setClock(clock);
    HandFiredTimers timers;
    SecondTick tick(timers);
    int ticks = 0;
    std::unique_ptr<TimerHandle> wait;
    std::function<void()> again = [&] {
        ++ticks;
        wait = tick.nextTick(again);
    };

    clock->setMillis(start + 300);
    wait = tick.nextTick(again);
    // The next delay runs to the turn after the one just served. Fired at 1960, the tick counts as
    // the turn at 2000, so the next is 3000 - 1960 = 1040 and not 40. Fired at 3060, it is 4000 -
    // 3060 = 940.
    const struct {
        const char *name;
        qint64 firedAt;
        int nextDelay;
    } firings[] = {
        {"on time", start + 1000, 1000},
        {"40 ms early", start + 1960, 1040},
        {"60 ms late", start + 3060, 940},
        {"the clock went back an hour", start - 3'600'000 + 500, 500},
    };
    // The wait began 300 ms into a second, which leaves 700.
    EXPECT_EQ(timers.delays.back(), 700);
    for (const auto &firing : firings) {
        SCOPED_TRACE(firing.name);
        clock->setMillis(firing.firedAt);
        timers.fire();
        EXPECT_EQ(timers.delays.back(), firing.nextDelay);
    }
    // One tick for each firing: the early one does not bring a second tick at the true turn.
    EXPECT_EQ(ticks, 4);
    setClock(nullptr);
}
