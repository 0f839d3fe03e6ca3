#pragma once
// A circular progress ring with a short text in its middle, e.g. the seconds
// a code has left: the filled arc starts at twelve o'clock and runs clockwise.

#include <QColor>
#include <QWidget>

namespace pendrel::app {

class CountdownRing : public QWidget {
    Q_OBJECT
public:
    explicit CountdownRing(QWidget *parent = nullptr);

    // The filled share of the ring, clamped to 0..1.
    void setProgress(double fraction);
    double progress() const { return _progress; }

    void setText(const QString &text);
    QString text() const { return _text; }

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _progress = 0.0;
    QString _text;
};

} // namespace pendrel::app
