#pragma once
// A piece of text that acts as a link: accent colour, a pointing-hand
// cursor, and clicked() on a left click (or Enter/Space when focused).
// Assistive tools see it as a link they can press.

#include <QLabel>

namespace pendrel::app {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace pendrel::app
