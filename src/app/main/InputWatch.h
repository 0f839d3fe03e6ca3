#pragma once
// Tells the app lock of the user's input in Pendrel's windows (the main
// window and the dialogs and popups it opens): key presses, mouse presses,
// moves and wheel turns, and touches, seen on their way by an event filter
// on the application.

#include <QObject>

class QWidget;

namespace pendrel::app {

class AppLock;

class InputWatch : public QObject {
    Q_OBJECT
public:
    // Watches while it lives; `root` is shown in Pendrel's main window.
    InputWatch(QWidget &root, AppLock &lock, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool inPendrelWindow(QObject *target) const;

    QWidget &_root;
    AppLock &_lock;
};

} // namespace pendrel::app
