#include "widgets/CountdownRing.h"

#include "themes/AppTheme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pendrel::app {

CountdownRing::CountdownRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void CountdownRing::setProgress(double fraction)
{
    // NaN (a zero period) counts as empty.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    if (clamped == _progress)
        return;
    _progress = clamped;
    update();
}

void CountdownRing::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    update();
}

void CountdownRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr int stroke = 4;
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);

    QColor track = theme::primary;
    track.setAlphaF(0.15F);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(ring);

    // Qt counts angles in 1/16 degree, counter-clockwise from three o'clock.
    painter.setPen(QPen(theme::primary, stroke, Qt::SolidLine, Qt::RoundCap));
    const int span = static_cast<int>(std::lround(-360.0 * 16.0 * _progress));
    if (span != 0)
        painter.drawArc(ring, 90 * 16, span);

    // The text colour is the theme's, read now: the theme can change while
    // the ring is on screen.
    painter.setPen(palette().color(QPalette::WindowText));
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, _text);
}

} // namespace pendrel::app
