// The code card's state without any widget: countdown to masking, the HOTP
// cool-down, the fresh-account mark and the rollback when the store refuses,
// driven by the fake clock and a real store in a temporary folder.

#include "CardFixture.h"

#include "FaultyFileSystem.h"

#include "otp/OtpForRecord.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "stores/AppStore.h"
#include "stores/CodeCardState.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// The HOTP test below checks a code made from this key against the value RFC 4226 publishes, so
// changing the key breaks that comparison.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

using CardState = CardFixture;

// A store of its own, in a temporary folder, whose file layer can fail a
// save after the store has taken the change, so that the store undoes it.
struct FaultyStore {
    // The members are already built when this body runs, so the folder exists before the layer is
    // pointed at it. The adapter is registered here so that it is in place before box() opens the
    // collection.
    FaultyStore()
    {
        layer.setDirectory(folder.path());
        layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    }
    AccountBox &box() { return layer.open(QStringLiteral("otp_collection")); }

    // Members are destroyed in reverse order, so the folder is declared first to outlive the layer
    // that writes into it. The file layer must likewise precede the store layer, whose initialiser
    // takes it.
    const QTemporaryDir folder;
    // Shared between the store layer and the test, so a test can arm a failure or count syncs on
    // the same object that the store writes through.
    const std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
    StoreLayer layer{files};
};

} // namespace

// Saving a fresh account leaves its id in AppStore as a mark. The first card built for the record
// uses the mark up and starts its countdown or cool-down; a later card for the same record starts
// with both at zero.
TEST_F(CardState, TheFirstStateAfterTheMarkStartsFromTheRealTimeLeft)
{
    // At second 20 of 30 the countdown starts at 30 - 20 = 10. At second 10 of 120 there are 110
    // seconds left, which is over 90, so no countdown starts. HOTP has no period to count and
    // starts its cool-down instead.
    const struct {
        const char *name;
        QString type;
        qint64 period;
        qint64 secondOfPeriod;
        qint64 countdown;
        qint64 cooldown;
    } cases[] = {
        {"TOTP 20 s into 30 s", QStringLiteral("totp"), 30, 20, 10, 0},
        {"TOTP with more than 90 s left", QStringLiteral("totp"), 120, 10, 0, 0},
        {"HOTP", QStringLiteral("hotp"), 30, 0, 0, CodeCardState::hotpCooldownTicks},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        moveToSecondOfPeriod(c.secondOfPeriod, c.period);
        auto fresh = freshlySaved({.otpType = c.type,
                                   .accountName = QStringLiteral("new"),
                                   .periodSeconds = c.period,
                                   .secretKey = rfcSecret});
        // The order of these two matters: whichever card is built first takes the mark.
        const CodeCardState first(fresh);
        const CodeCardState second(fresh);
        EXPECT_EQ(first.countdownSeconds(), c.countdown);
        EXPECT_EQ(first.hotpCooldown(), c.cooldown);
        EXPECT_EQ(second.countdownSeconds(), 0);
        EXPECT_EQ(second.hotpCooldown(), 0);
        EXPECT_FALSE(AppStore::instance().lastOTPUpdatedId().has_value());
    }
}

TEST_F(CardState, TotpCountsDownThenMasksAndSaves)
{
    moveToSecondOfPeriod(20, 30);
    auto record = freshlySaved({.accountName = QStringLiteral("a"), .secretKey = rfcSecret});
    const QString code = record->otpValue;
    CodeCardState state(record);
    // Attached after construction, so it counts only the signals that the ticks send.
    QSignalSpy changes(&state, &CodeCardState::changed);
    EXPECT_EQ(state.shownCode(), code);
    EXPECT_TRUE(state.canCopy());
    EXPECT_TRUE(state.showsCountdown());
    EXPECT_FALSE(state.showsRefresh());
    EXPECT_EQ(state.countdownText(), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(state.countdownProgress(), 10.0 / 30.0);

    // Nine ticks take the countdown from 10 to 1. The text is padded to two digits, and each tick
    // sends one change.
    env.time->advance(9000);
    EXPECT_EQ(state.countdownText(), QStringLiteral("01"));
    EXPECT_EQ(state.shownCode(), code);
    EXPECT_EQ(changes.count(), 9);

    env.time->advance(1000);
    EXPECT_EQ(state.shownCode(), CodeCardState::maskedCode);
    EXPECT_FALSE(state.canCopy());
    EXPECT_FALSE(state.showsCountdown());
    EXPECT_TRUE(state.showsRefresh());
    // Masking puts the countdown back to the whole period, ready for the next code, although
    // nothing ticks until then.
    EXPECT_EQ(state.countdownSeconds(), 30);
    EXPECT_FALSE(state.hasPendingTick());
    EXPECT_EQ(changes.count(), 10);
    // Read again from the file, which shows that the mask was saved and not just drawn.
    EXPECT_FALSE(store.reopen().values().front()->isActive);
}

// When the save fails the store undoes its change to the record, so the card cannot rely on the
// record alone to stay masked. An expired code must not reappear because the disk refused a write.
TEST_F(CardState, AnExpiredCodeStaysMaskedWhenItsSaveFails)
{
    FaultyStore faulty;
    AccountBox &box = faulty.box();
    const auto record = OTPCollection::create({.accountName = QStringLiteral("a"),
                                               .otpValue = QStringLiteral("123456"),
                                               .secretKey = rfcSecret});
    box.add(record);
    CodeCardState state(record);
    QSignalSpy failures(&state, &CodeCardState::failed);

    // Armed after add(), so the account itself is saved and the failure falls on the write that
    // the mask causes.
    faulty.files->failNext(FileOp::Write, QStringLiteral(".store"));
    env.time->advance(1000); // the countdown is over: the code is masked
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(state.shownCode(), CodeCardState::maskedCode);
    EXPECT_FALSE(state.canCopy());
    EXPECT_FALSE(state.showsCountdown());
    EXPECT_TRUE(state.showsRefresh());
    EXPECT_TRUE(state.canRefresh());
    // No tick is left, so the failed save is reported once and not tried again every second.
    EXPECT_FALSE(state.hasPendingTick());
}

// Cards share one timer that fires on the turn of the clock's second, however far apart they were
// made. Masks that fall on the same turn are therefore saved together, and twenty cards cost one
// sync.
TEST_F(CardState, CardsTickTogetherOnTheSecondAndSaveTheirMasksInOneWrite)
{
    FaultyStore faulty;
    const auto &files = faulty.files;
    AccountBox &box = faulty.box();
    // Held by pointer because a QObject cannot be copied or moved, which a vector of values would
    // need.
    std::vector<std::unique_ptr<CodeCardState>> cards;
    for (int i = 0; i < 20; ++i) {
        const auto record = OTPCollection::create({.accountName = QStringLiteral("a%1").arg(i),
                                                   .otpValue = QStringLiteral("123456"),
                                                   .secretKey = rfcSecret});
        box.add(record);
        // Cards made at scattered moments within the second.
        env.time->advance(37);
        cards.push_back(std::make_unique<CodeCardState>(record));
    }
    EXPECT_EQ(env.time->pendingTimers(), 1) << "one timer for every card";
    // Taken after the loop because saving the twenty accounts syncs the same file; the check below
    // then sees only the masks.
    const int syncsBefore = files->count(FileOp::Sync, QStringLiteral(".store"));

    // The cards start without a countdown: the next turn of the second masks all.
    env.time->advance(1000 - pendrel::clock().nowMillis() % 1000 - 1);
    EXPECT_TRUE(cards.back()->canCopy());
    env.time->advance(1);
    for (const auto &card : cards)
        EXPECT_FALSE(card->canCopy());
    EXPECT_EQ(files->count(FileOp::Sync, QStringLiteral(".store")), syncsBefore + 1);
    EXPECT_EQ(env.time->pendingTimers(), 0) << "nothing ticks while every code is masked";
    for (const auto &record : box.values())
        EXPECT_FALSE(record->isActive);
}

TEST_F(CardState, HotpRefreshCoolsDownForThirtyTicksThenStopsTicking)
{
    auto record = stored({.otpType = QStringLiteral("hotp"),
                          .accountName = QStringLiteral("h"),
                          .secretKey = rfcSecret});
    CodeCardState state(record);
    env.time->advance(1000); // nothing to count down: the first tick ends the chain
    EXPECT_FALSE(state.hasPendingTick());
    EXPECT_TRUE(state.canRefresh());

    // The counter goes from 0 to 1 and the code shown belongs to the new value, so it is raised
    // before the code is computed.
    state.generateOTP();
    EXPECT_EQ(record->currentCounter, 1);
    EXPECT_EQ(state.shownCode(), QStringLiteral("287082")); // RFC 4226, counter 1
    EXPECT_TRUE(state.showsRefresh());
    EXPECT_FALSE(state.showsCountdown());
    EXPECT_FALSE(state.canRefresh());

    // The cool-down starts at 30 and loses one each tick, so after 29 ticks 1 is left and refresh
    // is still refused.
    env.time->advance(29'000);
    EXPECT_EQ(state.hotpCooldown(), 1);
    EXPECT_FALSE(state.canRefresh());
    env.time->advance(1000);
    EXPECT_TRUE(state.canRefresh());
    // The 30th tick brings the cool-down to zero but still leaves one tick pending. The 31st finds
    // nothing to count and ends the chain.
    EXPECT_TRUE(state.hasPendingTick());
    env.time->advance(1000);
    EXPECT_FALSE(state.hasPendingTick());
    EXPECT_EQ(state.shownCode(), QStringLiteral("287082"));
    EXPECT_EQ(store.reopen().values().front()->currentCounter, 1);
}

TEST_F(CardState, FailuresLeaveTheRecordAsTheStoreHoldsIt)
{
    // 2^53 is the largest counter the database file holds exactly, so the
    // next one is refused on save; a zero period fails before anything changes.
    const qint64 largestStored = qint64(1) << 53;
    const struct {
        const char *name;
        OTPCollection::Fields fields;
        // Expected number of changed signals. The refused save sends one, while the zero period
        // fails before anything is touched and sends none.
        int redraws;
    } cases[] = {
        {"store refuses the next counter",
         {.otpType = QStringLiteral("hotp"),
          .accountName = QStringLiteral("h"),
          .otpValue = QStringLiteral("444444"),
          .currentCounter = largestStored,
          .secretKey = rfcSecret,
          .isActive = false},
         1},
        {"TOTP with a zero period",
         {.accountName = QStringLiteral("z"),
          .otpValue = QStringLiteral("111111"),
          .periodSeconds = 0,
          .secretKey = rfcSecret,
          .isActive = false},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases add to the same store, so the HOTP record stays at the front for the last
        // check.
        auto record = stored(c.fields);
        CodeCardState state(record);
        QSignalSpy failures(&state, &CodeCardState::failed);
        QSignalSpy changes(&state, &CodeCardState::changed);

        state.generateOTP();
        EXPECT_EQ(failures.count(), 1);
        // The first argument of the first signal is the message, which must have some text.
        EXPECT_FALSE(failures.front().front().toString().isEmpty());
        EXPECT_EQ(changes.count(), c.redraws);
        EXPECT_EQ(record->currentCounter, c.fields.currentCounter);
        EXPECT_EQ(record->otpValue, c.fields.otpValue);
        EXPECT_FALSE(record->isActive);
        EXPECT_EQ(state.shownCode(), CodeCardState::maskedCode);
        // A failed attempt starts no cool-down, so the user can try again at once.
        EXPECT_TRUE(state.canRefresh());
    }
    for (const auto &saved : store.reopen().values())
        EXPECT_FALSE(saved->isActive);
    EXPECT_EQ(store.box().values().front()->currentCounter, largestStored);
}
