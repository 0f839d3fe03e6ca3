/*
 * Watches the application's events and reports user input to the app lock through noteInput(). The
 * event's type is tested first, then the target is traced through its owners until the main window
 * is met or the chain ends. The event itself goes on untouched. The root and the lock are held by
 * reference and must outlive the watch.
 */
#include "main/InputWatch.h"

#include "stores/AppLock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace pendrel::app {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

} // namespace

InputWatch::InputWatch(QWidget &root, AppLock &lock, QObject *parent)
    : QObject(parent), _root(root), _lock(lock)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool InputWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event->type()) && inPendrelWindow(watched))
        _lock.noteInput();
    return QObject::eventFilter(watched, event);
}

bool InputWatch::inPendrelWindow(QObject *target) const
{
    const QWidget *main = _root.window();
    // A widget: its window, or the window of a dialog or popup opened over it.
    if (target->isWidgetType()) {
        // A menu opened from a dialog over the main window takes two steps: menu, dialog, main
        // window.
        for (const QWidget *window = static_cast<QWidget *>(target)->window(); window;
             window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
            if (window == main)
                return true;
        }
        return false;
    }
    // Mouse moves without a button held reach the window, not its widgets.
    if (auto *window = qobject_cast<QWindow *>(target)) {
        for (const QWindow *w = window; w; w = w->transientParent()) {
            // windowHandle() is null until the main window has a native window; w is never null
            // here, so nothing matches before then.
            if (w == main->windowHandle())
                return true;
        }
    }
    return false;
}

} // namespace pendrel::app
