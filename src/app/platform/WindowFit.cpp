#include "platform/WindowFit.h"

namespace pendrel::app {

WindowFit fitWindow(QSize wanted, QSize minimum, QRect available, qreal pixelRatio)
{
    if (available.isEmpty())
        return {QRect(QPoint(0, 0), wanted.expandedTo(minimum)), minimum};
    if (pixelRatio != 1.0)
        available.adjust(0, 0, -1, -1);
    // A minimum larger than the screen would push the window off it.
    const QSize room = available.size();
    const QSize fittedMinimum = minimum.boundedTo(room);
    const QSize size = wanted.boundedTo(room).expandedTo(fittedMinimum);
    const QPoint topLeft(available.x() + (room.width() - size.width()) / 2,
                         available.y() + (room.height() - size.height()) / 2);
    return {QRect(topLeft, size), fittedMinimum};
}

} // namespace pendrel::app
