#pragma once
// The controls that Tab can reach under a widget, in the order of the
// window's focus chain: shown, enabled and taking focus by Tab. Screens that
// order their own Tab steps (a virtual card grid has no widgets for cards out
// of view) build that order from these.

#include <vector>

class QWidget;

namespace pendrel::app {

// The root itself comes first when it is a tab stop.
std::vector<QWidget *> tabStopsIn(QWidget *root);

// Focuses a tab stop as Tab (next) or Backtab would. A label with links goes
// straight on to its first (or last) link: on its own it takes the focus
// with no link marked and shows nothing until a second Tab.
void focusTabStop(QWidget *stop, bool next);

} // namespace pendrel::app
