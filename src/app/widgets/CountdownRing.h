#pragma once
// A circular progress ring with a short text in its middle, e.g. the seconds
// a code has left: the filled arc starts at twelve o'clock and runs clockwise.

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace pendrel::app {

class CountdownRing : public QWidget {
    Q_OBJECT
    // The colour of what lies beneath the ring, set by the style sheet; the
    // ring then paints it itself. Invalid (the default) leaves it see-through.
    Q_PROPERTY(QColor surface READ surface WRITE setSurface)
public:
    explicit CountdownRing(QWidget *parent = nullptr);

    // The filled share of the ring, clamped to 0..1.
    void setProgress(double fraction);
    double progress() const { return _progress; }

    void setText(const QString &text);
    QString text() const { return _text; }

    QSize sizeHint() const override { return {44, 44}; }

    QColor surface() const { return _surface; }
    void setSurface(const QColor &surface);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Everything the ring shows, drawn once per look and shared.
    QPixmap picture() const;

    double _progress = 0.0;
    QColor _surface;
    QString _text;
};

} // namespace pendrel::app
