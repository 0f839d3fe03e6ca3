/*
 * Runs a callback from an event filter on the watched widget, with the owner as QObject parent.
 */
#include "widgets/ResizeFollower.h"

#include <QResizeEvent>
#include <QWidget>

namespace pendrel::app {

void ResizeFollower::follow(QWidget *watched, QObject *owner, Callback onResize)
{
    new ResizeFollower(watched, owner, std::move(onResize));
}

ResizeFollower::ResizeFollower(QWidget *watched, QObject *owner, Callback onResize)
    : QObject(owner), _watched(watched), _onResize(std::move(onResize))
{
    watched->installEventFilter(this);
    // This runs before follow() returns, so whatever the callback uses must already be set up.
    _onResize(watched->size());
}

bool ResizeFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watched && event->type() == QEvent::Resize)
        _onResize(static_cast<QResizeEvent *>(event)->size());
    // The watched widget still handles the event itself.
    return false;
}

} // namespace pendrel::app
