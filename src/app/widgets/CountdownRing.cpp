#include "widgets/CountdownRing.h"

#include "themes/AppTheme.h"

#include <QPainter>
#include <QPixmapCache>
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

void CountdownRing::setSurface(const QColor &surface)
{
    if (surface == _surface)
        return;
    _surface = surface;
    // On a known surface the ring paints every pixel itself, so that a tick
    // repaints the ring alone and not the card beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent, _surface.isValid() && _surface.alpha() == 255);
    update();
}

QPixmap CountdownRing::picture() const
{
    // Qt counts angles in 1/16 degree, counter-clockwise from three o'clock.
    const int span = static_cast<int>(std::lround(-360.0 * 16.0 * _progress));
    const qreal ratio = devicePixelRatioF();
    // The text colour is the theme's, read now: the theme can change while
    // the ring is on screen.
    const QColor textColour = palette().color(QPalette::WindowText);
    // The rings of codes with the same period show the same picture at the
    // same second: it is drawn once and shared. Drawing the antialiased
    // strokes and laying out the text is what costs, the more so as the
    // toolkit hands large fills to its threads.
    const QString key = QStringLiteral("pendrel-ring:%1x%2@%3:%4:%5:%6:%7")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(span)
                            .arg(textColour.rgba())
                            .arg(_surface.isValid() ? _surface.rgba() : 0)
                            .arg(_text);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;

    picture = QPixmap((QSizeF(size()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(_surface.isValid() ? _surface : QColor(Qt::transparent));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr int stroke = 4;
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);

    QColor track = theme::primary;
    track.setAlphaF(0.15F);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(ring);

    painter.setPen(QPen(theme::primary, stroke, Qt::SolidLine, Qt::RoundCap));
    if (span != 0)
        painter.drawArc(ring, 90 * 16, span);

    painter.setPen(textColour);
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, _text);
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}

void CountdownRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture());
}

} // namespace pendrel::app
