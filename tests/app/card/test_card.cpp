// The live code card: countdown, masking, refresh, HOTP cool-down, copy and
// its header, driven by the fake clock and a real store in a temporary folder.

#include "CardFixture.h"

#include "components/OTPCollectionComponent.h"
#include "otp/OTP.h"
#include "otp/OtpForRecord.h"
#include "stores/AppStore.h"
#include "themes/AppTheme.h"
#include "widgets/CountdownRing.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ToastQueue.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// The HOTP tests compare with the codes RFC 4226 publishes for this secret, so changing it breaks
// their literal expectations.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Builds cards on top of the fixture's fake clock and store. Time moves only when a test advances
// it, so every tick happens at a known point and no test has to wait.
class Card : public CardFixture {
protected:
    // The fixture keeps the card and the caller gets a reference. Adding more cards doesn't
    // invalidate it, because the vector moves the pointers and not the widgets, but cards.clear()
    // does.
    OTPCollectionComponent &show(const OTPCollectionPtr &record)
    {
        cards.push_back(std::make_unique<OTPCollectionComponent>(record));
        OTPCollectionComponent &card = *cards.back();
        // A fixed size gives the title and subtitle a known width to be elided to.
        card.resize(320, 185);
        card.show();
        return card;
    }

    // The record as a restarted app would read it from the file.
    OTPCollectionPtr reread(qsizetype index = 0)
    {
        // The record is returned by value, so it outlives the temporary list. at() throws for an
        // index outside the stored records, which fails the test instead of reading past the end.
        return store.reopen().values().at(std::size_t(index));
    }

    static QString code(const OTPCollectionComponent &card)
    {
        // Gives the text as the user sees it: the code, or six asterisks while it is masked.
        return card.findChild<QLabel *>(QStringLiteral("codeBox"))->text();
    }
    static QToolButton *button(const OTPCollectionComponent &card, const char *name)
    {
        return card.findChild<QToolButton *>(QLatin1String(name));
    }
    static CountdownRing *ring(const OTPCollectionComponent &card)
    {
        return card.findChild<CountdownRing *>(QStringLiteral("countdownRing"));
    }
    static QString totpNow(const QString &secret, qint64 period = 30)
    {
        // Works out the expected code apart from the card, for the clock's present moment. It fits
        // SHA-1 and six digits alone, and must be called in the same period in which the card made
        // its code.
        return OTP::generateTOTPCodeString(secret, pendrel::clock().nowMillis(), Algorithm::SHA1,
                                           period, 6);
    }

    // As a member of the derived class this is destroyed before anything in CardFixture, so no
    // card outlives the store and the clock it uses.
    std::vector<std::unique_ptr<OTPCollectionComponent>> cards;
};

} // namespace

TEST_F(Card, FreshTotpCountsDownTheRealTimeLeftThenMasksAndSaves)
{
    // The ring starts at the period less the seconds already gone: 29 of 30 leaves "01" and one
    // tick. With 10 of 120 gone, 110 s are left, which is over 90, so the ring shows "00" and the
    // first tick masks the code.
    const struct {
        const char *name;
        qint64 period;
        qint64 secondOfPeriod;
        const char *firstRing; // "" when no countdown is shown
        int ticksShown;        // ticks before the code is masked
    } cases[] = {
        {"29 s into a 30 s period", 30, 29, "01", 1},
        {"start of a 30 s period", 30, 0, "30", 30},
        {"start of a 60 s period", 60, 0, "60", 60},
        {"more than 90 s left", 120, 10, "00", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is placed before the record and the card are made, because the countdown
        // starts from the seconds left at that moment.
        moveToSecondOfPeriod(c.secondOfPeriod, c.period);
        auto record = freshlySaved({.accountName = QStringLiteral("a"),
                                    .periodSeconds = c.period,
                                    .secretKey = rfcSecret});
        OTPCollectionComponent &card = show(record);
        EXPECT_EQ(code(card), record->otpValue);
        EXPECT_EQ(ring(card)->text(), QLatin1String(c.firstRing));
        // The arc shows the same number as the text, as a share of the period: "01" of 30 s is
        // 1/30, and "00" gives an empty ring.
        EXPECT_DOUBLE_EQ(ring(card)->progress(),
                         double(QString::fromLatin1(c.firstRing).toInt()) / double(c.period));
        EXPECT_FALSE(button(card, "refreshButton")->isVisible());

        // Goes up to the last tick that still shows the code. For 30 ticks that is 29 s; the one
        // further second below must mask it.
        env.time->advance(qint64(c.ticksShown - 1) * 1000);
        EXPECT_EQ(code(card), record->otpValue);
        EXPECT_TRUE(record->isActive);
        env.time->advance(1000);
        EXPECT_EQ(code(card), QStringLiteral("******"));
        EXPECT_FALSE(record->isActive);
        // Masking ends the chain of ticks, so a masked card leaves no timer running.
        EXPECT_FALSE(card.state().hasPendingTick());
        EXPECT_TRUE(button(card, "refreshButton")->isVisible());
        EXPECT_FALSE(ring(card)->isVisible());
        // Removes the card before the next case moves the clock, so its ticks can't mix with those
        // of the next one.
        cards.clear();
    }
    // Each masking was saved.
    for (const auto &record : store.reopen().values())
        EXPECT_FALSE(record->isActive);
}

TEST_F(Card, CardMadeWithoutTheMarkMasksAtItsFirstTickAndSaves)
{
    // Saved without the mark that freshlySaved leaves, so the card treats its code as an old one
    // and starts no countdown.
    auto shown = stored({.accountName = QStringLiteral("shown"),
                         .otpValue = QStringLiteral("123456"),
                         .isActive = true});
    auto masked = stored({.accountName = QStringLiteral("masked"),
                          .otpValue = QStringLiteral("654321"),
                          .isActive = false});
    int saves = 0;
    // Watching begins after both records are stored, so the count holds just the writes the cards
    // make.
    Subscription watch = store.box().watch([&saves](const BoxChange &) { ++saves; });

    OTPCollectionComponent &shownCard = show(shown);
    OTPCollectionComponent &maskedCard = show(masked);
    // The stored code shows with "00" and an empty ring until the first tick.
    EXPECT_EQ(code(shownCard), QStringLiteral("123456"));
    EXPECT_EQ(ring(shownCard)->text(), QStringLiteral("00"));
    EXPECT_DOUBLE_EQ(ring(shownCard)->progress(), 0.0);
    EXPECT_EQ(code(maskedCard), QStringLiteral("******"));

    // One step of the clock gives both cards their first tick.
    env.time->advance(1000);
    EXPECT_EQ(code(shownCard), QStringLiteral("******"));
    EXPECT_EQ(saves, 2); // the one masked already is saved as well
    // Index 0 is the record stored first, the one that was still showing its code.
    EXPECT_FALSE(reread(0)->isActive);
}

TEST_F(Card, RefreshOfAMaskedTotpShowsTheCodeWithTheSecondsLeft)
{
    // The secret is stored in lower case while the expected code below uses upper case, so this
    // also checks that decoding ignores case.
    auto record = stored(
        {.accountName = QStringLiteral("a"), .secretKey = rfcSecret.toLower(), .isActive = false});
    OTPCollectionComponent &card = show(record);
    // Lets the card's first tick pass, so the press below meets a card that has settled in its
    // masked state.
    env.time->advance(1000);
    // 18 s into a 30 s period leaves 12, the number the ring must show; a refresh joins the
    // running period and doesn't start a full one.
    moveToSecondOfPeriod(18, 30);

    QTest::mouseClick(button(card, "refreshButton"), Qt::LeftButton);
    EXPECT_EQ(code(card), totpNow(rfcSecret));
    EXPECT_EQ(ring(card)->text(), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(ring(card)->progress(), 12.0 / 30.0);
    EXPECT_FALSE(button(card, "refreshButton")->isVisible());
    EXPECT_TRUE(button(card, "copyButton")->isEnabled());
    // The rhythm restarts from the press.
    env.time->advance(999);
    EXPECT_EQ(ring(card)->text(), QStringLiteral("12"));
    // The thousandth millisecond after the press brings the first tick, and the count goes from 12
    // to 11.
    env.time->advance(1);
    EXPECT_EQ(ring(card)->text(), QStringLiteral("11"));

    const auto saved = reread();
    EXPECT_TRUE(saved->isActive);
    // Only one second has passed since the press, from 18 to 19, so the period and its code are
    // still the same.
    EXPECT_EQ(saved->otpValue, totpNow(rfcSecret));
}

TEST_F(Card, HotpRefreshAddsOneSavesCounterAndCodeAndCoolsDownForThirtyTicks)
{
    auto record = stored({.otpType = QStringLiteral("hotp"),
                          .accountName = QStringLiteral("h"),
                          .otpValue = QStringLiteral("755224"),
                          .currentCounter = 0,
                          .secretKey = rfcSecret});
    OTPCollectionComponent &card = show(record);
    // The same button object is used throughout; the card has to enable and disable it, not
    // replace it.
    QToolButton *refresh = button(card, "refreshButton");
    EXPECT_TRUE(refresh->isVisible()); // always there for HOTP, even while shown
    EXPECT_TRUE(refresh->isEnabled());
    // For HOTP the accessible description carries the counter, so the number can be read without
    // seeing the card.
    EXPECT_EQ(refresh->accessibleDescription(), QStringLiteral("0"));

    QTest::mouseClick(refresh, Qt::LeftButton);
    // The counter goes up first and the code is made from the new value. Starting at 0, one press
    // gives the code for 1, not the 755224 of counter 0 again.
    EXPECT_EQ(record->currentCounter, 1);
    EXPECT_EQ(code(card), QStringLiteral("287082")); // RFC 4226, counter 1
    EXPECT_EQ(refresh->accessibleDescription(), QStringLiteral("1"));
    EXPECT_FALSE(refresh->isEnabled());
    // An HOTP code doesn't expire with time, so no ring is shown even while the cool-down runs.
    EXPECT_FALSE(ring(card)->isVisible());

    // After 29 of the 30 ticks the button is still blocked; the next second releases it.
    env.time->advance(29'000);
    EXPECT_FALSE(refresh->isEnabled());
    env.time->advance(1000);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(code(card), QStringLiteral("287082")); // the code stays on show
    env.time->advance(1000); // the tick that finds the cool-down over ends the chain
    EXPECT_FALSE(card.state().hasPendingTick());

    // A press after the chain has ended must work like the first one, counting on from 1 to 2.
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(code(card), QStringLiteral("359152")); // counter 2
    // Counter and code are read back together, because a saved code that belonged to another
    // counter would be wrong after a restart.
    const auto saved = reread();
    EXPECT_EQ(saved->currentCounter, 2);
    EXPECT_EQ(saved->otpValue, QStringLiteral("359152"));
}

TEST_F(Card, OnlyTheFirstCardCreatedSeesTheMark)
{
    // Leaves the mark in AppStore. The record stored after it must not take the mark over.
    auto first = freshlySaved({.otpType = QStringLiteral("hotp"),
                               .accountName = QStringLiteral("new"),
                               .secretKey = rfcSecret});
    auto second = stored({.otpType = QStringLiteral("hotp"),
                          .accountName = QStringLiteral("old"),
                          .secretKey = rfcSecret});
    // The order matters: making this card uses up the mark, so the card made next finds none.
    OTPCollectionComponent &firstCard = show(first);
    OTPCollectionComponent &secondCard = show(second);
    // A marked HOTP record begins its 30-tick cool-down at once, without a press, since its code
    // has only just been made.
    EXPECT_EQ(firstCard.state().hotpCooldown(), 30);
    EXPECT_FALSE(button(firstCard, "refreshButton")->isEnabled());
    EXPECT_EQ(secondCard.state().hotpCooldown(), 0);
    EXPECT_TRUE(button(secondCard, "refreshButton")->isEnabled());
    EXPECT_FALSE(AppStore::instance().lastOTPUpdatedId().has_value());
}

TEST_F(Card, CopyIsOnlyForACodeOnShow)
{
    auto record = stored({.accountName = QStringLiteral("a"),
                          .otpValue = QStringLiteral("123456"),
                          .secretKey = rfcSecret});
    OTPCollectionComponent &card = show(record);
    QToolButton *copy = button(card, "copyButton");
    QTest::mouseClick(copy, Qt::LeftButton);
    // The code goes to the clipboard exactly as shown, in a single entry.
    EXPECT_EQ(env.clipboard->texts, QStringList{QStringLiteral("123456")});
    EXPECT_EQ(ToastQueue::instance().currentMessage(), QStringLiteral("Copy to Clipboard"));

    env.time->advance(1000); // masked
    EXPECT_FALSE(copy->isEnabled());
    // A disabled button ignores the click, so the masked asterisks never reach the clipboard and
    // the list keeps its one entry.
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(env.clipboard->texts.size(), 1);
    EXPECT_FALSE(env.clipboard->texts.contains(QStringLiteral("******")));

    // The default delay, counted from the copy. One second has passed already, so this ends just
    // beyond the moment of clearing.
    env.time->advance(qint64(AppSettings{}.clipboardClearSeconds) * 1000);
    EXPECT_TRUE(env.clipboard->current.isEmpty());
}

TEST_F(Card, FailedGenerationLeavesTheCardAsItWasAndShowsTheError)
{
    // Each case breaks generation in its own way: a period of 0 can't divide the time, the largest
    // qint64 can't be raised by one, and 10^19 is above the qint64 limit of about 9.22 * 10^18
    // while 10^18 still fits.
    const struct {
        const char *name;
        OTPCollection::Fields fields;
    } cases[] = {
        {"TOTP with a zero period",
         {.accountName = QStringLiteral("z"),
          .otpValue = QStringLiteral("111111"),
          .periodSeconds = 0,
          .secretKey = rfcSecret,
          .isActive = false}},
        // The store holds no counter this large; a detached record can.
        {"HOTP at the largest counter",
         {.otpType = QStringLiteral("hotp"),
          .accountName = QStringLiteral("m"),
          .otpValue = QStringLiteral("222222"),
          .currentCounter = std::numeric_limits<qint64>::max(),
          .secretKey = rfcSecret,
          .isActive = false}},
        {"code longer than 18 digits",
         {.otpType = QStringLiteral("hotp"),
          .accountName = QStringLiteral("l"),
          .otpValue = QStringLiteral("333333"),
          .otpLength = 19,
          .secretKey = rfcSecret,
          .isActive = false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the queue so that the error found below can't be left over from the case before.
        ToastQueue::instance().clear();
        auto record = OTPCollection::create(c.fields);
        if (record->currentCounter < std::numeric_limits<qint64>::max())
            store.add({record});
        // The card works on the record it is given, whether or not the store holds it.
        OTPCollectionComponent &card = show(record);
        env.time->advance(1000);
        // Taken after the first tick, so the comparison below shows the effect of the press alone.
        const qint64 counter = record->currentCounter;
        // A failed press must neither start a chain of ticks nor stop one that is running.
        const bool ticking = card.state().hasPendingTick();

        QTest::mouseClick(button(card, "refreshButton"), Qt::LeftButton);
        EXPECT_EQ(record->currentCounter, counter);
        // The old code stays in the record. A failure must not leave it with a new counter and an
        // old code, or the other way round.
        EXPECT_EQ(record->otpValue, c.fields.otpValue);
        EXPECT_FALSE(record->isActive);
        EXPECT_EQ(card.state().hasPendingTick(), ticking);
        EXPECT_EQ(code(card), QStringLiteral("******"));
        EXPECT_FALSE(ToastQueue::instance().currentMessage().isEmpty());
        EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
        cards.clear();
    }
}

TEST_F(Card, RefreshTheStoreRefusesShowsTheErrorAndTheStoredState)
{
    // 2^53 is the largest counter the database file holds exactly.
    const qint64 largestStored = qint64(1) << 53;
    // Generation works here, unlike in the test above: the counter can be raised to 2^53 + 1 and a
    // code made. It is the save that fails, so the card has to undo a change already worked out.
    auto record = stored({.otpType = QStringLiteral("hotp"),
                          .accountName = QStringLiteral("h"),
                          .otpValue = QStringLiteral("444444"),
                          .currentCounter = largestStored,
                          .secretKey = rfcSecret,
                          .isActive = false});
    OTPCollectionComponent &card = show(record);
    QTest::mouseClick(button(card, "refreshButton"), Qt::LeftButton);
    // Delivers events the press may have posted, so the checks look at the final state of the
    // card.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
    // The shared record itself is back at the stored counter, not just the text on the card.
    EXPECT_EQ(record->currentCounter, largestStored);
    EXPECT_FALSE(record->isActive);
    EXPECT_EQ(code(card), QStringLiteral("******"));
    EXPECT_TRUE(button(card, "refreshButton")->isEnabled()); // no cool-down for a code never shown
    EXPECT_EQ(reread()->currentCounter, largestStored);
}

TEST_F(Card, HeaderShowsIssuerOverNameOrTheCapitalisedNameAlone)
{
    // Without an issuer, or with exactly "manual" in lower case, the name stands alone with its
    // first letter raised and the rest lowered: "jOHN dOE" becomes "John doe". "Manual" counts as
    // a real issuer, and then the name stays as typed.
    const struct {
        QString issuer;
        QString name;
        QString title;
        QString subtitle; // null: the name-only layout
    } cases[] = {
        {QString(), QStringLiteral("jOHN dOE"), QStringLiteral("John doe"), QString()},
        {QStringLiteral("manual"), QStringLiteral("ÉCOLE"), QStringLiteral("École"), QString()},
        {QStringLiteral("Manual"), QStringLiteral("jOHN"), QStringLiteral("Manual"),
         QStringLiteral("jOHN")},
        {QStringLiteral("GitHub"), QStringLiteral("me@example.com"), QStringLiteral("GitHub"),
         QStringLiteral("me@example.com")},
        {QString(), QString(), QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        OTPCollectionComponent &card =
            show(stored({.accountName = c.name, .issuerName = c.issuer}));
        EXPECT_EQ(card.findChild<ElidedLabel *>(QStringLiteral("cardTitle"))->text(), c.title);
        auto *subtitle = card.findChild<ElidedLabel *>(QStringLiteral("cardSubtitle"));
        auto *spacer = card.findChild<QWidget *>(QStringLiteral("nameOnlySpacer"));
        // Exactly one of subtitle and spacer is visible. The test is for null because QString's ==
        // treats null and empty as equal.
        EXPECT_EQ(subtitle->isVisible(), !c.subtitle.isNull());
        EXPECT_EQ(spacer->isVisible(), c.subtitle.isNull());
        if (!c.subtitle.isNull()) {
            EXPECT_EQ(subtitle->text(), c.subtitle);
        }
        // The height is the same in both layouts, whether the spacer is shown or not.
        EXPECT_EQ(spacer->height(), 50);
    }
}

TEST_F(Card, AStoredTextOfMillionsOfCharactersShowsItsStartElided)
{
    const QString longName = QStringLiteral("x").repeated(2'000'000);
    // `label` names the widget that gets the long text: the title for a lone name or an issuer,
    // the subtitle for a name under an issuer.
    const struct {
        QString issuer;
        QString name;
        const char *label;
    } cases[] = {
        {QString(), longName, "cardTitle"},
        {longName, QStringLiteral("me"), "cardTitle"},
        {QStringLiteral("GitHub"), longName, "cardSubtitle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        OTPCollectionComponent &card =
            show(stored({.accountName = c.name, .issuerName = c.issuer}));
        auto *label = card.findChild<ElidedLabel *>(QLatin1String(c.label));
        // Only a prefix ever reaches the label's measuring and eliding.
        EXPECT_EQ(label->text().size(), ElidedLabel::shownPrefix + 1);
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
        // text() is what the label was given, while shownText() is what is left after fitting it
        // to the card's width, so both end in an ellipsis.
        EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
        EXPECT_LT(label->shownText().size(), 100);
    }
}

TEST(CountdownRingLook, EveryLookIsDrawnOnItsOwnAndTheSurfaceMakesTheRingOpaque)
{
    // Every picture comes from a new ring, so two equal pictures show that the result depends on
    // the values and not on one widget's history.
    const auto pictureOf = [](double progress, const QString &text) {
        CountdownRing ring;
        ring.setProgress(progress);
        ring.setText(text);
        return ring.grab().toImage();
    };
    const QImage base = pictureOf(0.5, QStringLiteral("15"));
    // Rings share their drawn looks: each part of the look must tell them apart.
    EXPECT_EQ(pictureOf(0.5, QStringLiteral("15")), base);
    // This picture and the next change one property each, so a shared look keyed by progress or by
    // text alone would be caught.
    EXPECT_NE(pictureOf(0.5, QStringLiteral("16")), base);
    EXPECT_NE(pictureOf(0.6, QStringLiteral("15")), base);

    // The look's style sheet puts the ring on the cards' white, which it then
    // paints itself.
    CountdownRing onCard;
    // The style sheet is applied when the widget is polished, which normally happens on showing
    // it; this ring is never shown, so it is asked for here.
    onCard.ensurePolished();
    EXPECT_EQ(onCard.surface(), QColor(Qt::white));
    EXPECT_TRUE(onCard.testAttribute(Qt::WA_OpaquePaintEvent));
    // The corner lies outside the circle, so its colour is the surface and not a stroke.
    EXPECT_EQ(QColor(base.pixel(0, 0)), QColor(Qt::white));
    // An invalid colour means no surface. The opaque flag promises Qt that every pixel gets
    // painted, so it has to go together with the fill.
    onCard.setSurface(QColor());
    EXPECT_FALSE(onCard.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(CountdownRingLook, TheRingIsDrawnAsThePlainStrokesWouldDrawIt)
{
    // Covers no arc, a half, a share that doesn't fall on a whole sixteenth of a degree, and the
    // full circle.
    for (const double progress : {0.0, 0.5, 0.83, 1.0}) {
        SCOPED_TRACE(progress);
        CountdownRing ring;
        ring.setProgress(progress);
        // Both images need the same format, because QImage compares them as a whole, format
        // included.
        const QImage drawn = ring.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage expected(ring.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 4 wide and reaches 2 to each side of its path, so an inset of 4 leaves 2
        // pixels free at the edge.
        const QRectF circle = QRectF(ring.rect()).adjusted(4, 4, -4, -4);
        QColor track = theme::primary;
        track.setAlphaF(0.15F);
        painter.setPen(QPen(track, 4));
        painter.drawEllipse(circle);
        painter.setPen(QPen(theme::primary, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, with negative spans going clockwise from the
        // top at 90 * 16. A progress of 0.83 gives -4780.8, rounded to -4781. A span of zero is
        // skipped, since a round cap could still leave a dot.
        if (const int span = int(std::lround(-360.0 * 16.0 * progress)); span != 0)
            painter.drawArc(circle, 90 * 16, span);
        painter.end();
        // There is no tolerance: the order of strokes, the antialiasing and the rounding of the
        // span all have to match to the pixel.
        EXPECT_EQ(drawn, expected);
    }
}
