// The home screen from the keyboard alone: moving between the cards with the
// arrows and Enter on a card.

#include "FakeServices.h"
#include "TestStore.h"

#include "components/OTPCollectionComponent.h"
#include "pages/HomePage.h"
#include "routes/AppPages.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"
#include "widgets/VirtualCardGrid.h"

#include <QScrollBar>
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
