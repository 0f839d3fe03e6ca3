#pragma once
// A one-line label that cuts its text with an ellipsis when it is narrower
// than the text; text() keeps the whole text.

#include <QLabel>

namespace pendrel::app {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pendrel::app
