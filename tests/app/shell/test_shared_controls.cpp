/*
 * Checks the shared controls where width, stack and time decide what is shown. TwoScreens builds a
 * navigator with a second page over the first, so the app bar and back button can be tried at
 * several widths and with a page to return to. The toast tests read the one queue that
 * customSnackBar() and goHomeWithMessage() fill, and move the environment's fake clock instead of
 * waiting.
 */
#include "FakeServices.h"

#include "utils/SharedControls.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pendrel::app;
using namespace pendrel::test;

TEST(SharedControls, WidthClassesAndDialogWidths)
{
    struct Case {
        int width;
        WidthClass kind;
        int dialogWidth;
    };
    // The cases sit on both sides of the limits: tablets start at 600 and desktops at 1000. A
    // dialog takes the full width on a phone, then a fixed 500 or 600.
    const Case cases[] = {
        {599, WidthClass::Phone, 599},
        {600, WidthClass::Tablet, 500},
        {999, WidthClass::Tablet, 500},
        {1000, WidthClass::Desktop, 600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(widthClassOf(c.width), c.kind);
        EXPECT_EQ(dynamicWidthValue(c.width), c.dialogWidth);
    }
}

TEST(SharedControls, IssuerNeedsTextOtherThanManual)
{
    // An empty issuer does not count, and neither does the exact word "manual"; the comparison
    // minds case, so "Manual" is taken as a real issuer.
    EXPECT_FALSE(isIssuerAdded(QString()));
    EXPECT_FALSE(isIssuerAdded(QStringLiteral("manual")));
    EXPECT_TRUE(isIssuerAdded(QStringLiteral("Manual")));
    EXPECT_TRUE(isIssuerAdded(QStringLiteral("GitLab")));
}

namespace {

// Two screens on a navigator: the second pushed over the first, so it has
// something to go back to.
struct TwoScreens {
    TwoScreens()
        : navigator({{QStringLiteral("/a"), [](Navigator &n) { return new QWidget(&n); }},
                     {QStringLiteral("/b"), [this](Navigator &n) {
                          auto *page = new QWidget(&n);
                          bar = customAppBar(page, QStringLiteral("Backup"),
                                             QStringLiteral("small_screen"));
                          backRow = customBackButton(page);
                          return page;
                      }}})
    {
        // The builder for /b stores bar and backRow, so it must run here in the body, after the
        // members' null initialisers. Run any earlier, its pointers would be overwritten with
        // null.
        navigator.push(QStringLiteral("/a"));
        navigator.push(QStringLiteral("/b"));
        navigator.show();
    }
    Navigator navigator;
    QWidget *bar = nullptr;
    QWidget *backRow = nullptr;
};

} // namespace

TEST(SharedControls, SmallScreenBarOnlyBelowDesktopWidth)
{
    AppTestEnvironment env;
    TwoScreens screens;
    screens.navigator.resize(999, 700);
    EXPECT_TRUE(screens.bar->isVisible());
    EXPECT_EQ(screens.bar->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(),
              QStringLiteral("Backup"));
    EXPECT_TRUE(screens.bar->findChild<QToolButton *>(QStringLiteral("backButton"))->isVisible());

    screens.navigator.resize(1000, 700);
    EXPECT_FALSE(screens.bar->isVisible());
    screens.navigator.resize(600, 700);
    EXPECT_TRUE(screens.bar->isVisible());
}

TEST(SharedControls, BackButtonClosesTheScreenAndIsAbsentOnTheFirst)
{
    AppTestEnvironment env;
    TwoScreens screens;
    auto *back = screens.backRow->findChild<QToolButton *>(QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    // isVisibleTo() asks only whether the button is hidden within its row, whatever the state of
    // the window.
    EXPECT_TRUE(back->isVisibleTo(screens.backRow));
    back->click();
    EXPECT_EQ(screens.navigator.routeNames(), QStringList{QStringLiteral("/a")});

    // A first screen has nothing to go back to: the row is empty.
    Navigator alone({{QStringLiteral("/only"), [](Navigator &n) {
                          auto *page = new QWidget(&n);
                          customBackButton(page);
                          return page;
                      }}});
    alone.push(QStringLiteral("/only"));
    auto *lonely = alone.currentPage()->findChild<QToolButton *>(QStringLiteral("backButton"));
    ASSERT_TRUE(lonely);
    // This navigator is not shown at all, so isVisible() would be false in any case and prove
    // nothing. The button exists but is hidden.
    EXPECT_FALSE(lonely->isVisibleTo(alone.currentPage()));
}

TEST(ToastQueue, MessagesShowOneAfterAnotherForTwoSecondsEach)
{
    AppTestEnvironment env;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    customSnackBar(&window, QStringLiteral("first"), QStringLiteral("error"));
    customSnackBar(&window, QStringLiteral("second"), QStringLiteral("error"));
    customSnackBar(&window, QStringLiteral("third"), QStringLiteral("info"));

    auto &queue = ToastQueue::instance();
    EXPECT_EQ(queue.currentMessage(), QStringLiteral("first"));
    EXPECT_EQ(queue.currentKind(), ToastQueue::Kind::Error);
    // Three messages are queued, but only the current one has a label.
    EXPECT_EQ(window.findChildren<QLabel *>(QStringLiteral("toast")).size(), 1);

    // One millisecond short of two seconds the first message is still up; the next millisecond
    // brings the second.
    env.time->advance(1999);
    EXPECT_EQ(queue.currentMessage(), QStringLiteral("first"));
    env.time->advance(1);
    EXPECT_EQ(queue.currentMessage(), QStringLiteral("second"));
    env.time->advance(2000);
    EXPECT_EQ(queue.currentMessage(), QStringLiteral("third"));
    EXPECT_EQ(queue.currentKind(), ToastQueue::Kind::Info);
    env.time->advance(2000);
    EXPECT_FALSE(queue.currentKind().has_value());
    // Delivers the pending deletions, so that the last label is gone before the search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QLabel *>(QStringLiteral("toast")).isEmpty());
}

TEST(SharedControls, GoingHomeWithAMessageLeavesHomeAloneAndShowsTheMessage)
{
    AppTestEnvironment env;
    const auto blank = [](Navigator &n) { return new QWidget(&n); };
    Navigator navigator({{QStringLiteral("/home"), blank}, {QStringLiteral("/backup"), blank}});
    navigator.resize(1000, 700);
    navigator.show();
    navigator.push(QStringLiteral("/home"));
    navigator.push(QStringLiteral("/backup"));
    // The message is queued after the page that asked for it is gone.
    goHomeWithMessage(navigator.currentPage(), QStringLiteral("Backup file has been created."));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(ToastQueue::instance().currentMessage(),
              QStringLiteral("Backup file has been created."));
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Info);
    // The queue is shared by the tests in this process, so the message is removed before the next
    // one starts.
    ToastQueue::instance().clear();
}
