#include "widgets/CardFrame.h"

#include <QGraphicsDropShadowEffect>

namespace pendrel::app {

CardFrame::CardFrame(QWidget *parent) : QFrame(parent)
{
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground);
}

void CardFrame::setElevation(int elevation)
{
    if (elevation == _elevation)
        return;
    _elevation = elevation;
    if (elevation <= 0) {
        setGraphicsEffect(nullptr);
        return;
    }
    // A key shadow that grows with the height above the page, offset down
    // as if lit from above.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(3.0 * elevation);
    shadow->setOffset(0, elevation);
    shadow->setColor(QColor(0, 0, 0, 77));
    setGraphicsEffect(shadow);
}

} // namespace pendrel::app
