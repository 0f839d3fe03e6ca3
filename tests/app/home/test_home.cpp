// The home screen: the list with its search, order, placeholder and columns,
// the card grid following the store, the footer links and the layout.

#include "FakeServices.h"
#include "TestStore.h"

#include "components/ActionFabComponent.h"
#include "components/BlankComponent.h"
#include "components/OTPCollectionComponent.h"
#include "pages/HomePage.h"
#include "stores/AppStore.h"
#include "widgets/ElidedLabel.h"
#include "widgets/LinkLabel.h"
#include "widgets/VirtualCardGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Drives a real home page widget over a test store and a clock the tests move by hand, then checks
// what the grid, the search field and the placeholder show. A test usually fills the store with
// add(), builds the page with open(), changes something and reads the result through listed() and
// card(). Keys count up from 0 in the order of adding, and the grid shows the highest first, so
// expected lists run backwards. Time-driven effects such as the search redraw need env.time to
// advance, and record changes made directly need their posted events sent before the check.
class Home : public ::testing::Test {
protected:
    // The issuer and name arguments overwrite whatever fields holds for those two. The returned
    // pointer is the stored record itself, so a test can later change, save or remove it.
    OTPCollectionPtr add(const QString &issuer, const QString &name,
                         OTPCollection::Fields fields = {})
    {
        fields.issuerName = issuer;
        fields.accountName = name;
        auto record = OTPCollection::create(std::move(fields));
        store.add({record});
        return record;
    }

    // Needs no earlier page: a second call replaces the first one, and references to the old page
    // or its cards then dangle. The page is shown because isVisible() is false for children of a
    // hidden window.
    HomePage &open(int width = 1000, int height = 700)
    {
        page = std::make_unique<HomePage>(store.box());
        page->resize(width, height);
        page->show();
        return *page;
    }

    // Needs open() first. Setting the text only starts the throttle; moving the clock by its full
    // length makes the redraw happen before this returns.
    void search(const QString &text)
    {
        page->searchField()->setText(text);
        env.time->advance(HomePage::searchThrottleMilliseconds);
    }

    std::vector<qint64> listed() const { return page->grid()->ids(); }
    OTPCollectionComponent *card(qint64 key) const
    {
        // The cast is unchecked and relies on the grid holding only account cards. A key without a
        // live card gives null, which the cast passes on.
        return static_cast<OTPCollectionComponent *>(page->grid()->cardFor(key));
    }

    // Members are destroyed in reverse order, so the page goes first, while the store and the fake
    // services it uses still exist.
    AppTestEnvironment env;
    TestStore store;
    std::unique_ptr<HomePage> page;
};

} // namespace

TEST_F(Home, ColumnsFollowTheWindowWidth)
{
    for (int i = 0; i < 8; ++i)
        add(QStringLiteral("Issuer"), QStringLiteral("n%1").arg(i));
    // Widths sit on both sides of the steps: 999 gives two columns and 1000 gives three.
    const struct {
        int width;
        int columns;
    } cases[] = {{599, 1}, {999, 2}, {1000, 3}, {1299, 3}, {1300, 4}, {1920, 4}};
    HomePage &home = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        home.resize(c.width, 700);
        EXPECT_EQ(home.grid()->columns(), c.columns);
        EXPECT_EQ(HomePage::columnsFor(c.width), c.columns);
        // Cards 185 high with 20-unit gaps between columns and rows.
        const QRect first = home.grid()->cardFor(7)->geometry();
        EXPECT_EQ(first.height(), 185);
        // With one column key 6 lies below key 7, not beside it. QRect::right() is the last pixel
        // inside the card, hence the extra 1 before the gap.
        if (c.columns > 1) {
            EXPECT_EQ(home.grid()->cardFor(6)->geometry().left(), first.right() + 1 + 20);
        }
        // Key 7 opens the first row, so the card one row down is 7 minus the column count: key 4
        // with three columns, key 6 with one.
        EXPECT_EQ(home.grid()->cardFor(7 - c.columns)->geometry().top(), first.bottom() + 1 + 20);
    }
}

TEST_F(Home, NewestFirstByNumericKey)
{
    // Eleven accounts bring in a two-digit key. Sorted as text, 10 would fall between 1 and 2 and
    // key 9 would come first.
    for (int i = 0; i <= 10; ++i)
        add(QString(), QStringLiteral("n%1").arg(i));
    open();
    ASSERT_EQ(listed().size(), 11U);
    EXPECT_EQ(listed()[0], 10);
    EXPECT_EQ(listed()[1], 9);
    EXPECT_EQ(listed().back(), 0);
}

TEST_F(Home, TheNewestCardTakesTheMarkOfAJustSavedAccount)
{
    const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    for (int i = 0; i < 3; ++i)
        add(QString(), QStringLiteral("n%1").arg(i),
            {.otpType = QStringLiteral("hotp"), .secretKey = secret});
    // Set before open(), so the mark is already there when the page makes its cards. Key 2 is the
    // last of the three added.
    AppStore::instance().setLastOTPGenerated(2);
    open();
    EXPECT_EQ(card(2)->state().hotpCooldown(), 30);
    EXPECT_EQ(card(1)->state().hotpCooldown(), 0);
    EXPECT_EQ(card(0)->state().hotpCooldown(), 0);
}

TEST_F(Home, SearchMatchesIssuerOrNameIgnoringCaseAndNothingElse)
{
    // The code and the secret are filled in so that the searches for 424242 and JBSWY would find
    // this record if those fields were searched.
    add(QStringLiteral("GitHub"), QStringLiteral("me@work"),
        {.otpValue = QStringLiteral("424242"), .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV")});
    add(QStringLiteral("manual"), QStringLiteral("Bank Account"));
    open();
    const struct {
        const char *text;
        std::vector<qint64> keys;
    } cases[] = {
        {"GITHUB", {0}}, {"itH", {0}}, {"WORK", {0}},  {"bank a", {1}}, {"MANUAL", {1}},
        {"JBSWY", {}},   {"totp", {}}, {"424242", {}}, {"", {1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        search(QString::fromUtf8(c.text));
        EXPECT_EQ(listed(), c.keys);
        // With accounts stored, a search that matches nothing keeps the
        // field and an empty grid.
        EXPECT_EQ(page->blank(), nullptr);
        EXPECT_TRUE(page->searchField()->isVisible());
        EXPECT_TRUE(page->grid()->isVisible());
    }
}

TEST_F(Home, PlaceholderOnlyWhileNothingIsStoredAndTheSearchIsEmpty)
{
    HomePage &home = open();
    ASSERT_NE(home.blank(), nullptr);
    EXPECT_TRUE(home.blank()->isVisible());
    EXPECT_FALSE(home.searchField()->isVisible());

    // A search typed while nothing is stored shows the field and an empty grid...
    search(QStringLiteral("x"));
    EXPECT_EQ(home.blank(), nullptr);
    EXPECT_TRUE(home.searchField()->isVisible());
    EXPECT_TRUE(listed().empty());
    // ...and clearing it brings the placeholder back at the next redraw.
    home.searchField()->clear();
    // Clearing the field does not redraw at once; the empty grid stays until the throttle has run
    // out.
    EXPECT_EQ(home.blank(), nullptr);
    env.time->advance(HomePage::searchThrottleMilliseconds);
    EXPECT_NE(home.blank(), nullptr);

    // The first account replaces the placeholder with its card.
    add(QStringLiteral("GitHub"), QStringLiteral("me"));
    EXPECT_EQ(home.blank(), nullptr);
    EXPECT_EQ(listed(), std::vector<qint64>{0});
}

TEST_F(Home, FiveKeystrokesInHalfASecondRedrawOnceOneSecondAfterTheFirst)
{
    add(QStringLiteral("GitHub"), QStringLiteral("a"));
    add(QStringLiteral("GitLab"), QStringLiteral("b"));
    HomePage &home = open();
    // Attached after open(), so only redraws from here on are counted.
    QSignalSpy redraws(&home, &HomePage::listRebuilt);
    const QString typed = QStringLiteral("gITHu");
    // Keys land at 0, 100, 200, 300 and 400 ms and the loop ends at 500. The delay runs from the
    // first key and later ones do not restart it, so 499 more gives 999 and the next millisecond
    // redraws.
    for (QChar key : typed) {
        QTest::keyClicks(home.searchField(), QString(key));
        env.time->advance(100);
    }
    EXPECT_FALSE(home.searchReady());
    env.time->advance(499); // 999 ms after the first keystroke
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(listed(), (std::vector<qint64>{1, 0}));
    env.time->advance(1);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(listed(), std::vector<qint64>{0});
    EXPECT_TRUE(home.searchReady());
    // A long further wait shows that the later keystrokes left no second redraw queued.
    env.time->advance(5000);
    EXPECT_EQ(redraws.count(), 1);
}

TEST_F(Home, SearchRedrawDueAfterTheScreenIsGoneIsDropped)
{
    open();
    page->searchField()->setText(QStringLiteral("x"));
    EXPECT_EQ(env.time->pendingTimers(), 1);
    page.reset();
    EXPECT_EQ(env.time->pendingTimers(), 0);
    // Moves past the moment the redraw was due. There is nothing to compare; the test passes if no
    // callback runs into the destroyed page.
    env.time->advance(HomePage::searchThrottleMilliseconds);
}

TEST_F(Home, LinksOpenTheirAddresses)
{
    // The store stays empty, because the site link checked below belongs to the placeholder.
    HomePage &home = open();
    for (const char *name : {"termsLink", "privacyLink", "helpLink"}) {
        auto *link = home.findChild<LinkLabel *>(QLatin1String(name));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
    }
    // The placeholder's link to the site itself.
    QLabel *paragraph = home.blank()->paragraph();
    const auto href =
        QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(paragraph->text());
    ASSERT_TRUE(href.hasMatch());
    // The signal is emitted by hand with the address taken from the label's own markup, so the
    // check covers the link the user sees without having to hit its text with the mouse.
    Q_EMIT paragraph->linkActivated(href.captured(1));

    // Addresses are compared in the order of opening: the three footer links from the loop, then
    // the placeholder's.
    EXPECT_EQ(env.urls->opened, (QStringList{QStringLiteral("https://pendrel.app/en/terms"),
                                             QStringLiteral("https://pendrel.app/en/privacy"),
                                             QStringLiteral("https://pendrel.app/en/otp/help"),
                                             QStringLiteral("https://pendrel.app/")}));
    EXPECT_TRUE(paragraph->text().contains(QStringLiteral(">pendrel.app</a>")));
}

TEST_F(Home, AStoreChangeFiltersWithTheSearchTextOfThatMoment)
{
    add(QStringLiteral("GitHub"), QStringLiteral("me"));
    add(QStringLiteral("Bank"), QStringLiteral("me"));
    open();
    // Typed, but the throttle has not redrawn the list yet.
    page->searchField()->setText(QStringLiteral("git"));
    EXPECT_EQ(listed(), (std::vector<qint64>{1, 0}));

    // Gitea gets key 2 and matches "git". Bank, key 1, leaves in the same step although its own
    // record did not change, since the whole list is filtered by the new text. The later throttled
    // redraw then finds nothing left to alter.
    add(QStringLiteral("Gitea"), QStringLiteral("me"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(listed(), (std::vector<qint64>{2, 0}));
    env.time->advance(HomePage::searchThrottleMilliseconds);
    EXPECT_EQ(listed(), (std::vector<qint64>{2, 0}));
}

TEST_F(Home, FooterLinksAreOneCentredLine)
{
    for (const int width : {1000, 1400}) {
        SCOPED_TRACE(width);
        // Builds a fresh page at each width, so the centring is checked on a first layout and not
        // after a resize.
        HomePage &home = open(width);
        const QWidget *footer = home.findChild<QWidget *>(QStringLiteral("homeFooter"));
        const QWidget *first = home.findChild<LinkLabel *>(QStringLiteral("termsLink"));
        const QWidget *last = home.findChild<LinkLabel *>(QStringLiteral("helpLink"));
        ASSERT_TRUE(footer && first && last);
        EXPECT_EQ(first->y(), last->y());
        const int lineCentre = (first->geometry().left() + last->geometry().right()) / 2;
        // One unit of slack covers the rounding of the two integer halvings.
        EXPECT_NEAR(lineCentre, footer->width() / 2, 1);
    }
}

TEST_F(Home, PlaceholderMarginsFollowTheWidth)
{
    const struct {
        int width;
        int margin;
    } cases[] = {{999, 0}, {1000, 100}, {1499, 100}, {1500, 300}};
    // With nothing stored the placeholder exists, and it has to survive the resizes for blank() to
    // stay usable in the loop.
    HomePage &home = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        home.resize(c.width, 700);
        EXPECT_EQ(home.blank()->paragraph()->contentsMargins().left(), c.margin);
        EXPECT_EQ(home.blank()->paragraph()->contentsMargins().right(), c.margin);
    }
}

TEST_F(Home, BodyLeavesOneHundredUnitsAndTheMenuSitsBottomRight)
{
    HomePage &home = open(1200, 800);
    EXPECT_EQ(home.findChild<QWidget *>(QStringLiteral("homeBody"))->height(), 700);
    const QRect menu = home.actionMenu()->geometry();
    EXPECT_GE(menu.width(), 150);
    EXPECT_EQ(menu.height(), 550);
    // The menu's right and bottom edges must come within 40 units of the window's, past 1160 and
    // 760 here.
    EXPECT_GT(menu.right(), 1200 - 40);
    EXPECT_GT(menu.bottom(), 800 - 40);
}

TEST_F(Home, StoreNoticesUpdateAddAndDropCardsWithoutRebuildingTheRest)
{
    const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    auto a = add(QStringLiteral("A"), QStringLiteral("a"),
                 {.otpType = QStringLiteral("hotp"), .secretKey = secret});
    auto b = add(QStringLiteral("B"), QStringLiteral("b"),
                 {.otpType = QStringLiteral("hotp"), .secretKey = secret});
    HomePage &home = open();
    QSignalSpy rebuilds(&home, &HomePage::listRebuilt);
    // The widget pointers are kept so that later comparisons prove the same card objects live on,
    // not just equal-looking new ones.
    OTPCollectionComponent *cardA = card(0);
    OTPCollectionComponent *cardB = card(1);
    ASSERT_TRUE(cardA && cardB);

    // A refresh saves the record; its card keeps its cool-down, the other
    // card is left alone and the order stays.
    cardA->findChild<QToolButton *>(QStringLiteral("refreshButton"))->click();
    env.time->advance(5000);
    EXPECT_EQ(card(0), cardA);
    EXPECT_EQ(card(1), cardB);
    EXPECT_EQ(cardA->state().hotpCooldown(), 25);
    EXPECT_EQ(listed(), (std::vector<qint64>{1, 0}));

    // A rename elsewhere redraws the card in place.
    b->accountName = QStringLiteral("renamed");
    // Saving sends the notice, and the posted events must run before the card shows the new name.
    b->save();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(card(1), cardB);
    EXPECT_EQ(cardB->findChild<ElidedLabel *>(QStringLiteral("cardSubtitle"))->text(),
              QStringLiteral("renamed"));

    // An added account comes first; a removed one goes.
    add(QStringLiteral("C"), QStringLiteral("c"));
    EXPECT_EQ(listed(), (std::vector<qint64>{2, 1, 0}));
    EXPECT_EQ(card(0), cardA);
    EXPECT_EQ(cardA->state().hotpCooldown(), 25);
    b->remove();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(listed(), (std::vector<qint64>{2, 0}));
    EXPECT_EQ(card(1), nullptr);
    // The rename, the addition and the removal reached the grid as single changes; a full rebuild
    // would have raised this count.
    EXPECT_EQ(rebuilds.count(), 0);
}

TEST_F(Home, OnlyCardsNearTheViewExist)
{
    std::vector<OTPCollectionPtr> records;
    for (int i = 0; i < 10000; ++i)
        records.push_back(OTPCollection::create(
            {.accountName = QStringLiteral("n%1").arg(i), .isActive = false}));
    store.box().addAll(records);
    HomePage &home = open(1300, 700);
    VirtualCardGrid *grid = home.grid();
    // 4 columns; the rows the view touches, plus one spare row each side.
    const int rowsTouched = grid->viewport()->height() / (185 + 20) + 2;
    EXPECT_LE(grid->liveCardCount(), (rowsTouched + 2) * 4);
    EXPECT_GE(grid->liveCardCount(), (rowsTouched - 1) * 4);
    EXPECT_NE(grid->cardFor(9999), nullptr);

    // At the end of the list the first cards are released and the last made.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_EQ(grid->cardFor(9999), nullptr);
    EXPECT_NE(grid->cardFor(0), nullptr);
    EXPECT_LE(grid->liveCardCount(), (rowsTouched + 2) * 4);
    // The last row sits in full view above the grid's bottom padding.
    EXPECT_LE(grid->cardFor(0)->geometry().bottom(), grid->viewport()->height());
}
