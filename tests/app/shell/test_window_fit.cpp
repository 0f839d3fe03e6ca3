/*
 * Checks fitWindow, which takes a wanted size, a minimum and a screen's available area and answers
 * with a centred geometry and a minimum that fit that area. One table covers the unscaled cases;
 * separate tests cover fractional scaling and a wanted size below the minimum.
 */
#include "platform/WindowFit.h"

#include <gtest/gtest.h>

using namespace pendrel::app;

TEST(WindowFit, TheWindowAndItsMinimumStayOnTheScreenCentred)
{
    const QSize wanted(1200, 800);
    const QSize minimum(900, 700);
    const struct {
        const char *screen;
        QRect available;
        QRect geometry;
        QSize minimum;
    } cases[] = {
        {"room to spare", QRect(0, 0, 1920, 1050), QRect(360, 125, 1200, 800), minimum},
        {"exactly the size", QRect(0, 0, 1200, 800), QRect(0, 0, 1200, 800), minimum},
        // 1366 x 768 at 125 %, less a panel.
        {"scaled laptop", QRect(0, 0, 1093, 590), QRect(0, 0, 1093, 590), QSize(900, 590)},
        {"narrower than the minimum", QRect(0, 0, 800, 1000), QRect(0, 100, 800, 800),
         QSize(800, 700)},
        {"second screen with a top panel", QRect(1920, 32, 1366, 736), QRect(2003, 32, 1200, 736),
         QSize(900, 700)},
        {"no screen known", QRect(), QRect(0, 0, 1200, 800), minimum},
    };
    // On the second screen, the 1200 width fits in 1366, so x is 1920 + (1366 - 1200) / 2 = 2003;
    // the 800 height is cut to 736, so y stays at the panel's edge, 32.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        const WindowFit fit = fitWindow(wanted, minimum, c.available);
        EXPECT_EQ(fit.geometry, c.geometry);
        EXPECT_EQ(fit.minimumSize, c.minimum);
        // With no screen known the area is empty and could contain nothing, so only the sizes are
        // checked.
        if (!c.available.isEmpty()) {
            EXPECT_TRUE(c.available.contains(fit.geometry));
        }
    }
}

TEST(WindowFit, AScaledScreenKeepsItsLastLogicalPixelFree)
{
    // 1600 x 1000 pixels at 1.5x: 1066.67 x 666.67 logical, rounded up by Qt;
    // a window of 1067 logical pixels would take 1601 pixels.
    const QRect available(0, 0, 1067, 667);
    const WindowFit fit = fitWindow(QSize(1200, 800), QSize(900, 700), available, 1.5);
    // 1066 logical pixels take 1599 of the 1600 real ones, and 666 take 999 of 1000.
    EXPECT_EQ(fit.geometry, QRect(0, 0, 1066, 666));
    EXPECT_EQ(fit.minimumSize, QSize(900, 666));
    // At a ratio of 1.0 nothing was rounded, so the same area is used in full.
    EXPECT_EQ(fitWindow(QSize(1200, 800), QSize(900, 700), available, 1.0).geometry,
              QRect(0, 0, 1067, 667));
}

TEST(WindowFit, AWindowSmallerThanItsMinimumGrowsToIt)
{
    const WindowFit fit = fitWindow(QSize(400, 300), QSize(900, 700), QRect(0, 0, 1920, 1080));
    // Centred at the grown size: (1920 - 900) / 2 = 510 and (1080 - 700) / 2 = 190.
    EXPECT_EQ(fit.geometry, QRect(510, 190, 900, 700));
}
