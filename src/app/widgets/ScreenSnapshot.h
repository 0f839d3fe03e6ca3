#pragma once
// A still picture of a screen that stands in for it while it moves in: drawn
// at a given offset and opacity over the backdrop the screen would show
// through. It is opaque, so Qt paints nothing of the live screen beneath it;
// assistive tools skip it and read that live screen instead.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace pendrel::app {

class ScreenSnapshot : public QWidget {
    Q_OBJECT
public:
    // `backdrop` is drawn, opaque, wherever the picture does not cover, and
    // under it where it is translucent.
    explicit ScreenSnapshot(QColor backdrop, QWidget *parent = nullptr);

    bool hasPicture() const { return !_picture.isNull(); }
    // Takes the picture of `screen` as it would paint now, at its device
    // pixel ratio, so that it is as sharp as the screen itself.
    void takePicture(QWidget *screen);
    // Draws the picture `offset` pixels below the top at the given opacity.
    void setFrame(int offset, double opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _backdrop;
    QImage _picture;
    int _offset = 0;
    double _opacity = 0.0;
};

} // namespace pendrel::app
