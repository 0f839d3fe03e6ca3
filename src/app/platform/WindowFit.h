#pragma once
// Where the main window goes on a screen: the size it asks for and its
// minimum size, both cut to the screen's available area, with the window
// centred on that area. Sizes are logical pixels, as QScreen gives them, so a
// scaled screen offers less room than its physical pixels suggest.

#include <QRect>
#include <QSize>

namespace pendrel::app {

struct WindowFit {
    QRect geometry;
    QSize minimumSize;
};

// An empty `available` (no screen known) leaves the sizes as asked, at the
// origin. At a pixel ratio other than 1 the logical area is rounded from the
// screen's pixels and may overshoot them by up to one logical pixel, so that
// pixel is kept free.
WindowFit fitWindow(QSize wanted, QSize minimum, QRect available, qreal pixelRatio = 1.0);

} // namespace pendrel::app
