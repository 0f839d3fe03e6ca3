#include "themes/FocusVisibility.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace pendrel::app {

namespace {

constexpr char focusVisible[] = "focusVisible";

} // namespace

void FocusVisibility::install(QApplication &application)
{
    static QPointer<FocusVisibility> installed;
    if (installed)
        return;
    installed = new FocusVisibility(&application);
    application.installEventFilter(installed);
}

bool FocusVisibility::shows(const QWidget *widget)
{
    return widget->hasFocus() && widget->property(focusVisible).toBool();
}

bool FocusVisibility::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    // The window coming back to the front keeps whatever the widget showed.
    if (reason == Qt::ActiveWindowFocusReason)
        return false;
    const bool visible = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                         reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    auto *widget = static_cast<QWidget *>(watched);
    const QVariant old = widget->property(focusVisible);
    if (old.isValid() && old.toBool() == visible)
        return false;
    widget->setProperty(focusVisible, visible);
    // Rules that select on a property only see its new value after a polish.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    return false;
}

} // namespace pendrel::app
