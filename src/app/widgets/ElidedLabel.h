#pragma once
// A one-line label that cuts its text with an ellipsis when it is narrower
// than the text. It only ever lays out a bounded prefix of the text, so a
// text of millions of characters costs no more to show than a screenful.
// While its text is cut, its tooltip shows the text in full.

#include <QLabel>

namespace pendrel::app {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    // More characters than any screen shows on one line.
    static constexpr qsizetype shownPrefix = 1024;

    explicit ElidedLabel(QWidget *parent = nullptr);

    // Keeps the first shownPrefix characters of `text`, with an ellipsis
    // after them when the text goes on; text() returns what is kept.
    void setText(const QString &text);

    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateToolTip();
};

} // namespace pendrel::app
