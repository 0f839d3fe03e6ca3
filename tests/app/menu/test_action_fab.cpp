/*
 * Checks the home screen's floating menu by pressing it on a real navigator. The home route builds
 * the menu and hands its pointer to the helper struct, which turns points of the menu's area into
 * clicks and jumps the animation to its end, so no test waits on a clock. One test follows the
 * geometry through opening and closing, the other the routes the entries push. The test
 * environment has to be created before the helper.
 */
#include "FakeServices.h"

#include "components/ActionFabComponent.h"
#include "widgets/Navigator.h"

#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// The home-screen menu on a navigator that records which routes it opened.
struct MenuOnNavigator {
    // Only the home page has content; the other routes are blank widgets, enough for their names
    // to appear on the stack. The push in the body runs the home builder, which fills in the menu
    // pointer.
    MenuOnNavigator()
        : navigator({{QStringLiteral("/home"),
                      [this](Navigator &n) {
                          auto *page = new QWidget(&n);
                          menu = customFabWidget(page);
                          menu->setGeometry(0, 0, 300, 550);
                          return page;
                      }},
                     {QStringLiteral("/setup"), [](Navigator &n) { return new QWidget(&n); }},
                     {QStringLiteral("/import"), [](Navigator &n) { return new QWidget(&n); }},
                     {QStringLiteral("/backup"), [](Navigator &n) { return new QWidget(&n); }},
                     {QStringLiteral("/restore"), [](Navigator &n) { return new QWidget(&n); }}})
    {
        navigator.resize(1000, 700);
        navigator.push(QStringLiteral("/home"));
        navigator.show();
    }

    // Presses whatever widget takes a press at this point of the menu's area.
    void pressAt(QPoint point)
    {
        // childAt passes over hidden children and those transparent for mouse events, as a real
        // press would, so the target changes as the menu opens. The point is then mapped into the
        // target's own coordinates.
        QWidget *target = menu->childAt(point);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(menu, point));
    }

    // Serves both directions: the end of the duration is progress 1 after opening and 0 after
    // closing.
    void finishAnimation()
    {
        menu->controller()->setCurrentTime(ActionFabComponent::durationMilliseconds);
    }

    Navigator navigator;
    // Initialised after the navigator, so a home page built any sooner than the constructor's body
    // would have its pointer reset to null.
    ActionFabComponent *menu = nullptr;
};

} // namespace

TEST(ActionFab, OpensWithEntriesStackedAboveTheButton)
{
    AppTestEnvironment env;
    MenuOnNavigator screen;
    auto *open = screen.menu->findChild<QToolButton *>(QStringLiteral("#openMenu"));
    ASSERT_TRUE(open);
    EXPECT_FALSE(screen.menu->entry(0)->isVisible());

    const QPoint buttonCentre = open->geometry().center();
    screen.pressAt(buttonCentre);
    EXPECT_TRUE(screen.menu->isOpen());
    screen.finishAnimation();
    EXPECT_DOUBLE_EQ(screen.menu->expandProgress(), 1.0);

    // Fully open: right edges 4 from the area's edge, bottoms 80, 160, 240
    // and 320 units above the 4-unit inset.
    const int areaBottom = screen.menu->height();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QRect entry = screen.menu->entry(i)->geometry();
        EXPECT_TRUE(screen.menu->entry(i)->isVisible());
        // QRect::right() and bottom() name the last pixel inside, hence the added 1. Entry 0 ends
        // 84 above the area's bottom, entry 3 ends 324 above it.
        EXPECT_EQ(screen.menu->width() - (entry.right() + 1), 4);
        EXPECT_EQ(areaBottom - (entry.bottom() + 1), 4 + 80 * (i + 1));
    }
    // The open button has shrunk to 70 % and lets presses through.
    EXPECT_EQ(open->width(), static_cast<int>(std::lround(56 * 0.7)));
    EXPECT_TRUE(open->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A second press at the same spot lands on the close button beneath.
    screen.pressAt(buttonCentre);
    EXPECT_FALSE(screen.menu->isOpen());
    screen.finishAnimation();
    EXPECT_DOUBLE_EQ(screen.menu->expandProgress(), 0.0);
    EXPECT_FALSE(screen.menu->entry(0)->isVisible());
    EXPECT_EQ(open->width(), 56);
}

TEST(ActionFab, EntriesPushTheirScreensAndTheMenuStaysOpen)
{
    AppTestEnvironment env;
    MenuOnNavigator screen;
    screen.pressAt(
        screen.menu->findChild<QToolButton *>(QStringLiteral("#openMenu"))->geometry().center());
    screen.finishAnimation();

    const QStringList routes{QStringLiteral("/setup"), QStringLiteral("/import"),
                             QStringLiteral("/backup"), QStringLiteral("/restore")};
    for (int i = 0; i < int(routes.size()); ++i) {
        SCOPED_TRACE(i);
        // The buttons' names count from 1, the loop from 0.
        auto *button =
            screen.menu->findChild<QToolButton *>(QStringLiteral("fabEntryButton%1").arg(i + 1));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_EQ(screen.navigator.routeNames(), (QStringList{QStringLiteral("/home"), routes[i]}));
        // Back to the home screen alone, so the next entry's stack again holds just two names.
        screen.navigator.pop();
        EXPECT_TRUE(screen.menu->isOpen());
    }
}
