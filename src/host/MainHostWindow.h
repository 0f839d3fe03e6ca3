#pragma once
// The one main window of Pendrel: it registers the platform services, runs
// the app's entry and shows the app's root as its content.

#include "platform/WindowFit.h"

#include <QMainWindow>
#include <chrono>

namespace pendrel::host {

class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    MainHostWindow();

    // Registers the Qt implementations of the platform services; they must be
    // in place before the app's first request.
    void registerServices();

    // Gives the window its first size, fitted to its screen and centred on
    // it; called before it is first shown.
    void placeOnScreen();

    // Shows the window and returns once its first frame is on the screen, or
    // after `longest` when the window system has not shown it by then; input
    // that arrives meanwhile waits for the event loop.
    void showFirstFrame(std::chrono::milliseconds longest);

    // Brings the window in front of the user as it was before: shown again
    // when hidden or minimised (still maximised or full screen if it was),
    // raised and activated. Nothing in the app changes; a locked app stays
    // on its login screen.
    void activate();

    // Fits `wanted` and `minimum` to the window's screen.
    app::WindowFit fitToScreen(QSize wanted, QSize minimum) const;

    static constexpr QSize firstSize{1200, 800};
};

} // namespace pendrel::host
