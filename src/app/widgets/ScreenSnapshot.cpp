#include "widgets/ScreenSnapshot.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>

namespace pendrel::app {

ScreenSnapshot::ScreenSnapshot(QColor backdrop, QWidget *parent)
    : QWidget(parent), _backdrop(backdrop.rgb())
{
    setObjectName(QStringLiteral("screenSnapshot"));
    // Every pixel is painted here (the backdrop is made opaque for that),
    // which lets Qt leave the widgets beneath alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenSnapshot::takePicture(QWidget *screen)
{
    // Layouts the screen has queued run first, so that the picture shows it
    // as it is about to stand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Rendered as QWidget::grab renders, but onto the backdrop: at any
    // opacity this opaque picture gives the same pixels over the backdrop as
    // the screen alone would, and blends faster on every frame.
    const qreal ratio = screen->devicePixelRatio();
    _picture = QImage((QSizeF(screen->size()) * ratio).toSize(), QImage::Format_RGB32);
    _picture.setDevicePixelRatio(ratio);
    _picture.fill(_backdrop);
    screen->render(&_picture);
    update();
}

void ScreenSnapshot::setFrame(int offset, double opacity)
{
    _offset = offset;
    _opacity = opacity;
    update();
}

void ScreenSnapshot::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), _backdrop);
    if (_picture.isNull() || _opacity <= 0.0)
        return;
    painter.setOpacity(_opacity);
    // Drawn at the screen's size: the picture carries its device pixel ratio.
    painter.drawImage(QPoint(0, _offset), _picture);
}

} // namespace pendrel::app
