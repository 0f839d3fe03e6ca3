#include "widgets/TabStops.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace pendrel::app {

namespace {

bool isTabStop(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

} // namespace

std::vector<QWidget *> tabStopsIn(QWidget *root)
{
    std::vector<QWidget *> stops;
    if (isTabStop(root))
        stops.push_back(root);
    // The chain runs round the whole window; a widget's descendants need
    // not follow it without a gap.
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && isTabStop(w))
            stops.push_back(w);
    }
    return stops;
}

void focusTabStop(QWidget *stop, bool next)
{
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    const auto *label = qobject_cast<QLabel *>(stop);
    if (!label || !(label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
        return;
    // The label marks a link only on a Tab it receives while focused.
    QKeyEvent tab(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                  next ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(stop, &tab);
}

} // namespace pendrel::app
