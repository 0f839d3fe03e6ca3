#pragma once
// The app's entry routine, run by the host once the window exists and the
// platform services are registered.

#include <QString>

class QApplication;
class QWidget;

namespace pendrel::app {

class PendrelApp;

// Runs the start-up steps in order (look, window limits, state mark,
// preferences, data folder, account store) and returns the root, placed in
// `container`; the root keeps the look in step with the theme setting and
// the system's appearance while it lives, and takes a copied secret off the
// clipboard when the application quits. Throws PendrelError when a step
// fails; nothing is shown then.
PendrelApp *main(QApplication &application, QWidget *container);

} // namespace pendrel::app
