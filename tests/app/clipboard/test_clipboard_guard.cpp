/*
 * Checks that a copied secret leaves the clipboard after a set delay, but only while it is still
 * what the clipboard holds. A fake clipboard and a fake clock are handed to the guard, and each
 * test copies, moves the clock and looks at the clipboard and the timers left. The last test goes
 * through the Services singleton instead, to change the settings while a clear is pending.
 */
#include "FakeServices.h"

#include "common/Errors.h"
#include "platform/ClipboardGuard.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Must stay equal to the 30 seconds given to the fixture's guard, in milliseconds.
constexpr qint64 delayMillis = 30'000;

class ClipboardGuardTest : public ::testing::Test {
protected:
    FakeClipboard clipboard;
    FakeTime time;
    // Declared last because it is built from the two fakes above and must be destroyed before
    // them.
    ClipboardGuard guard{clipboard, time, 30};
};

} // namespace

TEST_F(ClipboardGuardTest, AnUnchangedSecretLeavesWhenTheDelayEnds)
{
    guard.copySecret(QStringLiteral("123456"));
    time.advance(delayMillis - 1);
    EXPECT_EQ(clipboard.current, QStringLiteral("123456"));
    time.advance(1);
    EXPECT_TRUE(clipboard.current.isEmpty());
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(ClipboardGuardTest, WhatTheUserCopiedSinceStays)
{
    guard.copySecret(QStringLiteral("123456"));
    clipboard.userCopies(QStringLiteral("my notes"));
    time.advance(delayMillis);
    EXPECT_EQ(clipboard.current, QStringLiteral("my notes"));
    // Even a direct request to clear leaves text that the guard did not put there.
    guard.clearIfOurs();
    EXPECT_EQ(clipboard.current, QStringLiteral("my notes"));
}

TEST_F(ClipboardGuardTest, ASecondCopyRestartsTheDelay)
{
    guard.copySecret(QStringLiteral("111111"));
    time.advance(delayMillis - 10'000);
    guard.copySecret(QStringLiteral("222222"));
    // The second copy is made at 20,000 ms, so this reaches 49,999 ms. The first delay would have
    // ended at 30,000 ms and must not take the second secret with it.
    time.advance(delayMillis - 1);
    EXPECT_EQ(clipboard.current, QStringLiteral("222222"));
    time.advance(1);
    EXPECT_TRUE(clipboard.current.isEmpty());
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(ClipboardGuardTest, ClearingOnRequestEndsThePendingDelay)
{
    guard.copySecret(QStringLiteral("123456"));
    guard.clearIfOurs();
    EXPECT_TRUE(clipboard.current.isEmpty());
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(ClipboardGuard, ADelayOfZeroLeavesTheSecretUntilAskedToClear)
{
    FakeClipboard clipboard;
    FakeTime time;
    ClipboardGuard guard(clipboard, time, 0);
    guard.copySecret(QStringLiteral("123456"));
    EXPECT_EQ(time.pendingTimers(), 0);
    // Even the longest delay the settings allow passes without a clear, because zero starts no
    // timer.
    time.advance(qint64(AppSettings::maxClipboardClearSeconds) * 1000);
    EXPECT_EQ(clipboard.current, QStringLiteral("123456"));
    guard.clearIfOurs();
    EXPECT_TRUE(clipboard.current.isEmpty());
}

TEST(ClipboardGuard, ADelayOutsideTheSettingsRangeIsRefused)
{
    FakeClipboard clipboard;
    FakeTime time;
    // One below the range, one above it and the largest int.
    for (const int seconds : {-1, AppSettings::maxClipboardClearSeconds + 1, INT_MAX}) {
        SCOPED_TRACE(seconds);
        EXPECT_THROW(ClipboardGuard(clipboard, time, seconds), pendrel::RangeError);
    }
    EXPECT_NO_THROW(ClipboardGuard(clipboard, time, AppSettings::maxClipboardClearSeconds));
}

TEST(ClipboardGuard, NewSettingsKeepThePendingClearAndTimeTheNextCopy)
{
    Services &services = Services::instance();
    services.clear();
    // Services takes ownership below; the raw pointers stay usable until the clear() at the end.
    auto *clipboard = new FakeClipboard;
    auto *time = new FakeTime;
    services.registerClipboard(std::unique_ptr<FakeClipboard>(clipboard));
    services.registerTimers(std::unique_ptr<FakeTime>(time));
    services.clipboardGuard().copySecret(QStringLiteral("111111"));

    AppSettings changed;
    changed.clipboardClearSeconds = 5;
    services.setSettings(changed);
    // The first copy was made under the default settings, and its clear must still happen after
    // they change.
    time->advance(delayMillis);
    EXPECT_TRUE(clipboard->current.isEmpty());

    services.clipboardGuard().copySecret(QStringLiteral("222222"));
    // The next copy follows the new delay of 5 seconds.
    time->advance(5'000);
    EXPECT_TRUE(clipboard->current.isEmpty());
    services.clear();
}
