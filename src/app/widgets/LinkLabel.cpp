/*
 * Turns a plain-text label into a control that emits clicked() from a left press and release or
 * from the keyboard.
 */
#include "widgets/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace pendrel::app {

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // After construction, so that an accessible interface made for the
    // change is already the link's.
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    setProperty("link", true);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    // Accepting the left press makes this label receive the matching release; other buttons stay
    // ignored and go on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace pendrel::app
