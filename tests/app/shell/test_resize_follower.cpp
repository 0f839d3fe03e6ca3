/*
 * Checks that the callback gets the size at once, 300 by 200 here, then again after a resize, and
 * is no longer called once its owner is destroyed.
 */
#include "widgets/ResizeFollower.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace pendrel::app;

TEST(ResizeFollower, ReportsTheSizeAtOnceThenEachResizeWhileTheOwnerLives)
{
    QWidget watched;
    watched.resize(300, 200);
    watched.show();
    std::vector<QSize> seen;
    auto owner = std::make_unique<QObject>();
    ResizeFollower::follow(&watched, owner.get(), [&seen](QSize size) { seen.push_back(size); });
    watched.resize(640, 480);
    EXPECT_EQ(seen, (std::vector<QSize>{{300, 200}, {640, 480}}));

    owner.reset();
    watched.resize(800, 600);
    EXPECT_EQ(seen.size(), 2u);
}
