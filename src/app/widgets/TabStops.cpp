#include "widgets/TabStops.h"

#include <QWidget>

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

} // namespace pendrel::app
