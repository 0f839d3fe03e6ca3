#include "components/RoundMenuButton.h"

#include "themes/AppTheme.h"
#include "themes/FocusVisibility.h"

#include <QPainter>

namespace pendrel::app {

RoundMenuButton::RoundMenuButton(QChar glyph, Tone tone, int diameter, QWidget *parent)
    : QToolButton(parent), _tone(tone)
{
    setText(glyph);
    setCursor(Qt::PointingHandCursor);
    setDiameter(diameter);
}

void RoundMenuButton::setDiameter(int diameter)
{
    setFixedSize(diameter, diameter);
}

void RoundMenuButton::paintEvent(QPaintEvent *)
{
    const bool primary = _tone == Tone::Primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary ? theme::primary : QColor(Qt::white));
    painter.drawEllipse(rect());
    // The glyph keeps the proportion 3/7 of the diameter at every size.
    painter.setFont(AppTheme::iconFont(diameter() * 3 / 7));
    painter.setPen(primary ? QColor(Qt::white) : theme::primary);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (FocusVisibility::shows(this)) {
        // Inside the disc's edge: the button has no room around it.
        painter.setPen(QPen(theme::focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace pendrel::app
