#include "widgets/ElidedLabel.h"

#include <QEvent>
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
    } else {
        qsizetype cut = shownPrefix;
        // Never between the two halves of a character outside the BMP.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        QLabel::setText(text.left(cut) + QChar(0x2026));
    }
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    if (shownText() == text()) {
        setToolTip(QString());
        return;
    }
    // A tooltip that looks like markup is drawn as markup; an escaped text
    // in a paragraph that keeps its spaces shows a name exactly as typed.
    setToolTip(
        QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text().toHtmlEscaped()));
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateToolTip();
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
