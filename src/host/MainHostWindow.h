#pragma once
// The one main window of Pendrel: it registers the platform services, runs
// the app's entry and shows the app's root as its content.

#include <QMainWindow>

namespace pendrel::host {

class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    MainHostWindow();

    // Registers the Qt implementations of the platform services; they must be
    // in place before the app's first request.
    void registerServices();
};

} // namespace pendrel::host
