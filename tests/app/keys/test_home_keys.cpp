// The home screen from the keyboard alone: moving between the cards with the
// arrows, Enter on a card and the screen's own keys.

#include "FakeServices.h"
#include "TestStore.h"

#include "components/OTPCollectionComponent.h"
#include "pages/HomePage.h"
#include "routes/AppPages.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"
#include "widgets/VirtualCardGrid.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// RFC 4226's secret: the counter-based code for counter 1 is 287082.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

class HomeKeys : public ::testing::Test {
protected:
    // Accounts named n0, n1, ... in the order added; the newest is listed first.
    void addAccounts(int count)
    {
        std::vector<OTPCollectionPtr> records;
        for (int i = 0; i < count; ++i)
            records.push_back(OTPCollection::create(
                {.accountName = QStringLiteral("n%1").arg(i), .isActive = false}));
        store.box().addAll(records);
    }

    // The home screen in an active window 1000 wide: three columns of cards.
    HomePage &openHome()
    {
        navigator.resize(1000, 700);
        navigator.show();
        navigator.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&navigator));
        navigator.push(QStringLiteral("/home"));
        QCoreApplication::processEvents();
        return *home();
    }

    HomePage *home() const { return qobject_cast<HomePage *>(navigator.currentPage()); }
    VirtualCardGrid *grid() const { return home()->grid(); }
    QWidget *focus() const { return navigator.focusWidget(); }
    // A key as the window delivers it: to the widget with the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus() ? focus() : &navigator, Qt::Key(key), modifiers);
    }
    OTPCollectionComponent *card(int index) const
    {
        return static_cast<OTPCollectionComponent *>(
            grid()->cardFor(grid()->ids().at(std::size_t(index))));
    }

    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
};

} // namespace

TEST_F(HomeKeys, ArrowsStepByOneCardAndByOneRowOfTheColumns)
{
    addAccounts(8); // three columns: rows of 3, 3 and 2 cards
    openHome();
    ASSERT_EQ(grid()->columns(), 3);
    ASSERT_TRUE(grid()->focusCardAt(0, Qt::OtherFocusReason));
    const struct {
        Qt::Key key;
        int index;
    } steps[] = {
        {Qt::Key_Right, 1},
        {Qt::Key_Down, 4},
        {Qt::Key_Right, 5},
        // Down from above the short last row lands on its last card.
        {Qt::Key_Down, 7},
        // Nothing below the last row; Left runs back across the rows.
        {Qt::Key_Down, 7},
        {Qt::Key_Left, 6},
        {Qt::Key_Left, 5},
        {Qt::Key_Up, 2},
        {Qt::Key_Left, 1},
        {Qt::Key_Left, 0},
        {Qt::Key_Left, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        press(step.key);
        EXPECT_EQ(grid()->focusedIndex(), step.index);
        // The card itself has the focus, not one of its buttons.
        EXPECT_EQ(focus(), card(step.index));
    }
}

TEST_F(HomeKeys, AnArrowScrollsItsCardIntoViewBeforeFocusingIt)
{
    addAccounts(30); // ten rows, two and a half in view
    openHome();
    const qint64 firstId = grid()->ids().front();
    ASSERT_TRUE(grid()->focusCardAt(1, Qt::OtherFocusReason));
    for (int row = 1; row < 10; ++row)
        press(Qt::Key_Down);
    EXPECT_EQ(grid()->focusedIndex(), 28);
    const QRect shown = card(28)->geometry();
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), grid()->viewport()->height());
    EXPECT_EQ(grid()->cardFor(firstId), nullptr);

    for (int row = 1; row < 10; ++row)
        press(Qt::Key_Up);
    EXPECT_EQ(focus(), card(1));
    EXPECT_EQ(grid()->verticalScrollBar()->value(), 0);
}

TEST_F(HomeKeys, EnterOnACardCopiesAShownCodeAndRefreshesAMaskedOne)
{
    const auto record = OTPCollection::create({.otpType = QStringLiteral("hotp"),
                                               .accountName = QStringLiteral("counter"),
                                               .currentCounter = 0,
                                               .secretKey = rfcSecret,
                                               .isActive = false});
    store.add({record});
    openHome();
    ASSERT_TRUE(grid()->focusCardAt(0, Qt::OtherFocusReason));

    // Masked: Enter runs the refresh, and copies nothing.
    press(Qt::Key_Return);
    EXPECT_EQ(record->otpValue, QStringLiteral("287082"));
    EXPECT_TRUE(record->isActive);
    EXPECT_EQ(record->currentCounter, 1);
    EXPECT_TRUE(env.clipboard->texts.isEmpty());
    QCoreApplication::sendPostedEvents();

    // On show: Enter copies it, as the copy button does; the refresh is
    // cooling down and the counter stays.
    EXPECT_EQ(focus(), card(0));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(env.clipboard->texts, QStringList{QStringLiteral("287082")});
    EXPECT_EQ(ToastQueue::instance().currentMessage(), QStringLiteral("Copy to Clipboard"));
    EXPECT_EQ(record->currentCounter, 1);

    // Enter on one of the card's buttons is that button's business.
    card(0)->findChild<QToolButton *>(QStringLiteral("editButton"))->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(env.clipboard->texts.size(), 1);
}

TEST_F(HomeKeys, CtrlFAndSlashGoToTheSearchFieldWhichTypesASlashItself)
{
    addAccounts(3);
    HomePage &page = openHome();
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Ctrl+F", Qt::Key_F, Qt::ControlModifier}, {"/", Qt::Key_Slash, {}}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        page.searchField()->setText(QStringLiteral("ab"));
        ASSERT_TRUE(grid()->focusCardAt(1, Qt::OtherFocusReason));
        press(k.key, k.modifiers);
        EXPECT_EQ(focus(), page.searchField());
        // What was there is selected, so typing replaces it.
        EXPECT_EQ(page.searchField()->selectedText(), QStringLiteral("ab"));
    }
    // In the field, "/" is text.
    press(Qt::Key_End);
    press(Qt::Key_Slash);
    EXPECT_EQ(page.searchField()->text(), QStringLiteral("ab/"));
    EXPECT_EQ(focus(), page.searchField());
}

TEST_F(HomeKeys, EscapeInTheSearchFieldClearsItAndTheListFollowsAtOnce)
{
    addAccounts(3);
    HomePage &page = openHome();
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(page.searchField(), QStringLiteral("n1"));
    env.time->advance(HomePage::searchThrottleMilliseconds);
    ASSERT_EQ(grid()->ids(), std::vector<qint64>{1});

    // Typed again and cleared before the throttle redraws: the redraw it
    // had pending goes with it.
    QTest::keyClicks(page.searchField(), QStringLiteral("x"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(page.searchField()->text().isEmpty());
    EXPECT_EQ(grid()->ids(), (std::vector<qint64>{2, 1, 0}));
    EXPECT_TRUE(page.searchReady());
    EXPECT_EQ(focus(), page.searchField());
    QSignalSpy redraws(&page, &HomePage::listRebuilt);
    env.time->advance(HomePage::searchThrottleMilliseconds);
    EXPECT_EQ(redraws.count(), 0);
}

TEST_F(HomeKeys, DownLeavesTheSearchFieldForTheFirstCardAndUpComesBack)
{
    addAccounts(5);
    HomePage &page = openHome();
    press(Qt::Key_F, Qt::ControlModifier);
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), card(0));
    press(Qt::Key_Right);
    press(Qt::Key_Up);
    EXPECT_EQ(focus(), page.searchField());
}

TEST_F(HomeKeys, CtrlNOpensTheSetupFormAndEscapeComesBackToTheSameHome)
{
    addAccounts(2);
    HomePage &page = openHome();
    ASSERT_TRUE(grid()->focusCardAt(1, Qt::OtherFocusReason));
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(navigator.routeNames(),
              (QStringList{QStringLiteral("/home"), QStringLiteral("/setup")}));
    // The setup form's first field has the keyboard.
    EXPECT_EQ(focus()->objectName(), QStringLiteral("accountName"));

    press(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(home(), &page);
    // The keyboard is back on the home screen.
    press(Qt::Key_Slash);
    EXPECT_EQ(focus(), page.searchField());
}
