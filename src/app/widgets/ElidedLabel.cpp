#include "widgets/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace pendrel::app {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    // QLabel measures its whole text for its size hints, and eliding
    // measures it on every paint: both only ever see the prefix.
    if (text.size() <= shownPrefix) {
        QLabel::setText(text);
        return;
    }
    qsizetype cut = shownPrefix;
    // Never between the two halves of a character outside the BMP.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    QLabel::setText(text.left(cut) + QChar(0x2026));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace pendrel::app
