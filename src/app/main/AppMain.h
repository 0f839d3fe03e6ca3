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
// The account store is locked and its files are settled, but a plain store's
// records are left for readAccounts(), so that the window can show first.
PendrelApp *main(QApplication &application, QWidget *container);

// Reads the accounts of the store main() opened, before anything but the
// splash uses them; throws PendrelError as opening the store does (a damaged
// file). Reading twice does nothing.
void readAccounts();

} // namespace pendrel::app
