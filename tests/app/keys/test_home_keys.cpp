// The home screen from the keyboard alone: moving between the cards with the
// arrows, Enter on a card, the screen's own keys, the Tab order, and where
// the focus goes once the account dialog closes.

#include "FakeServices.h"
#include "TestStore.h"

#include "components/ActionFabComponent.h"
#include "components/OTPCollectionComponent.h"
#include "pages/HomePage.h"
#include "routes/AppPages.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"
#include "widgets/VirtualCardGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// RFC 4226's secret: the counter-based code for counter 1 is 287082.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

using Stops = std::vector<std::string>;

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
    // Tab (or Backtab) the given number of times; lists where the focus
    // went: a card by its account name, its controls after a "/".
    Stops walk(int steps, Qt::Key key = Qt::Key_Tab)
    {
        Stops visited;
        for (int i = 0; i < steps; ++i) {
            press(key);
            visited.push_back(describe(focus()));
        }
        return visited;
    }
    static std::string describe(QWidget *widget)
    {
        for (QWidget *w = widget; w; w = w->parentWidget()) {
            if (auto *card = qobject_cast<OTPCollectionComponent *>(w)) {
                const QString name = card->state().record()->accountName;
                return (w == widget ? name : name + QLatin1Char('/') + widget->objectName())
                    .toStdString();
            }
        }
        return widget ? widget->objectName().toStdString() : "(none)";
    }
    // Opens the dialog of the card at the index from the keyboard: Tab from
    // the card to its edit button, then Space.
    ModalDialogHost *openDialogOf(int index)
    {
        EXPECT_TRUE(grid()->focusCardAt(index, Qt::OtherFocusReason));
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
        auto *dialog = navigator.findChild<ModalDialogHost *>();
        if (dialog)
            dialog->transition()->setCurrentTime(ModalDialogHost::transitionMilliseconds);
        return dialog;
    }
    // Lets the store's notices and the dialog's closing run their course.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

TEST_F(HomeKeys, AButtonThatLeavesWhenPressedHandsTheFocusToItsCard)
{
    store.add({OTPCollection::create(
        {.accountName = QStringLiteral("masked"), .secretKey = rfcSecret, .isActive = false})});
    openHome();
    // Space on the refresh button shows the code, and the button goes.
    card(0)->findChild<QToolButton *>(QStringLiteral("refreshButton"))->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(card(0)->state().canCopy());
    EXPECT_EQ(focus(), card(0));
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

TEST_F(HomeKeys, TabRunsInReadingOrderOverTheControlsOnShowOnly)
{
    store.add({
        // Masked: no copy; its refresh is on offer.
        OTPCollection::create({.accountName = QStringLiteral("masked"), .isActive = false}),
        // On show: copy, and no refresh while the countdown runs.
        OTPCollection::create({.accountName = QStringLiteral("shown"),
                               .otpValue = QStringLiteral("123456"),
                               .isActive = true}),
        // Counter-based, on show: copy and refresh.
        OTPCollection::create({.otpType = QStringLiteral("hotp"),
                               .accountName = QStringLiteral("counter"),
                               .otpValue = QStringLiteral("755224"),
                               .secretKey = rfcSecret,
                               .isActive = true}),
    });
    HomePage &page = openHome();
    press(Qt::Key_F, Qt::ControlModifier);
    const Stops forward{"counter",
                        "counter/editButton",
                        "counter/copyButton",
                        "counter/refreshButton",
                        "shown",
                        "shown/editButton",
                        "shown/copyButton",
                        "masked",
                        "masked/editButton",
                        "masked/refreshButton",
                        "#openMenu",
                        "termsLink",
                        "privacyLink",
                        "helpLink",
                        "settingsButton",
                        "lockButton",
                        "searchField"};
    EXPECT_EQ(walk(int(forward.size())), forward);

    // Backward, the same stops the other way round.
    Stops backward{forward.rbegin() + 1, forward.rend()};
    backward.push_back("searchField");
    EXPECT_EQ(walk(int(backward.size()), Qt::Key_Backtab), backward);

    // Opened from the keyboard, the menu hands the focus to its close
    // button; Tab then takes the entries from the top down.
    page.actionMenu()->findChild<QWidget *>(QStringLiteral("#openMenu"))->setFocus();
    press(Qt::Key_Space);
    page.actionMenu()->controller()->setCurrentTime(ActionFabComponent::durationMilliseconds);
    EXPECT_TRUE(page.actionMenu()->isOpen());
    EXPECT_EQ(describe(focus()), "#closeMenu");
    EXPECT_EQ(walk(5), (Stops{"fabEntryButton4", "fabEntryButton3", "fabEntryButton2",
                              "fabEntryButton1", "termsLink"}));
    // Closed again, the focus is back on the "+" button.
    page.actionMenu()->findChild<QWidget *>(QStringLiteral("#closeMenu"))->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(describe(focus()), "#openMenu");
    EXPECT_EQ(walk(1, Qt::Key_Backtab), Stops{"masked/refreshButton"});
}

TEST_F(HomeKeys, WithNothingStoredTabSkipsTheHiddenSearchField)
{
    openHome();
    // The top bar's buttons first, as the page reads.
    EXPECT_EQ(walk(8), (Stops{"settingsButton", "lockButton", "blankParagraph", "#openMenu",
                              "termsLink", "privacyLink", "helpLink", "settingsButton"}));
    // The paragraph's stop is its link, from either side: Enter opens it.
    EXPECT_EQ(walk(3), (Stops{"lockButton", "blankParagraph", "#openMenu"}));
    EXPECT_EQ(walk(1, Qt::Key_Backtab), Stops{"blankParagraph"});
    press(Qt::Key_Return);
    EXPECT_EQ(env.urls->opened, QStringList{QStringLiteral("https://pendrel.app/")});
}

TEST_F(HomeKeys, TabBeyondTheCardsInViewScrollsTheNextOneIn)
{
    addAccounts(30);
    openHome();
    const qint64 firstId = grid()->ids().front();
    press(Qt::Key_F, Qt::ControlModifier);
    // Each masked card: the card, its edit and its refresh button.
    for (int i = 0; i < 30 * 3; ++i)
        press(Qt::Key_Tab);
    EXPECT_EQ(describe(focus()), "n0/refreshButton");
    EXPECT_EQ(grid()->cardFor(firstId), nullptr);
    EXPECT_EQ(walk(1), Stops{"#openMenu"});
    // Backward from the menu, the last card's last control, scrolled back in.
    grid()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(walk(1, Qt::Key_Backtab), Stops{"n0/refreshButton"});
}

TEST_F(HomeKeys, AfterTheAccountDialogTheFocusGoesBackToItsCardOrTheNextOne)
{
    addAccounts(3); // listed n2, n1, n0
    HomePage &page = openHome();

    ModalDialogHost *dialog = openDialogOf(1);
    ASSERT_TRUE(dialog);
    press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(describe(focus()), "n1");

    dialog = openDialogOf(1);
    ASSERT_TRUE(dialog);
    dialog->findChild<QToolButton *>(QStringLiteral("saveButton"))->click();
    settle();
    EXPECT_EQ(describe(focus()), "n1");

    // Removed: the card that takes its place.
    const auto remove = [this](int index) {
        ModalDialogHost *d = openDialogOf(index);
        ASSERT_TRUE(d);
        d->findChild<QPushButton *>(QStringLiteral("showDetailsButton"))->click();
        QCoreApplication::sendPostedEvents();
        d->findChild<QPushButton *>(QStringLiteral("removeButton"))->click();
        settle();
    };
    remove(1);
    EXPECT_EQ(describe(focus()), "n0");
    // The last card removed: nothing follows it, so the search field.
    remove(1);
    EXPECT_EQ(grid()->ids(), std::vector<qint64>{2});
    EXPECT_EQ(focus(), page.searchField());
}

TEST_F(HomeKeys, ACardScrolledAwayWithTheFocusLeavesItOnTheGrid)
{
    addAccounts(30);
    HomePage &page = openHome();
    ASSERT_TRUE(grid()->focusCardAt(0, Qt::OtherFocusReason));
    const qint64 firstId = grid()->ids().front();
    grid()->verticalScrollBar()->setValue(grid()->verticalScrollBar()->maximum());
    ASSERT_EQ(grid()->cardFor(firstId), nullptr);
    EXPECT_EQ(focus(), grid());
    // Tab goes on from the first card in view; the page's keys still work.
    press(Qt::Key_Tab);
    EXPECT_EQ(grid()->focusedIndex(), 21);
    press(Qt::Key_Slash);
    EXPECT_EQ(focus(), page.searchField());
}
