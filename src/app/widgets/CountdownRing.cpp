#include "widgets/CountdownRing.h"

#include "themes/AppTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>

namespace pendrel::app {

namespace {

// Qt's raster engine hands an antialiased fill of more than about a hundred
// spans to its thread pool, which wakes two threads and makes the painting
// thread wait for them: a ring of 44 pixels is such a fill. Filled in bands
// of a few device rows, each fill stays below that, with the same pixels.
void fillInBands(QPainter &painter, const QPainterPath &outline, const QColor &colour,
                 const QSizeF &size, qreal ratio)
{
    constexpr qreal deviceRowsPerBand = 6;
    const qreal band = deviceRowsPerBand / ratio;
    for (qreal top = 0; top < size.height(); top += band) {
        painter.save();
        painter.setClipRect(QRectF(0, top, size.width(), band));
        painter.fillPath(outline, colour);
        painter.restore();
    }
}

QPainterPath strokeOf(const QPainterPath &path, qreal width, Qt::PenCapStyle cap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    return stroker.createStroke(path);
}

} // namespace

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
    QPainterPath circle;
    circle.addEllipse(ring);
    fillInBands(painter, strokeOf(circle, stroke, Qt::SquareCap), track, size(), ratio);

    if (span != 0) {
        QPainterPath arc;
        arc.arcMoveTo(ring, 90);
        arc.arcTo(ring, 90, span / 16.0);
        fillInBands(painter, strokeOf(arc, stroke, Qt::RoundCap), theme::primary, size(), ratio);
    }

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
