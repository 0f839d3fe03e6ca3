#pragma once
// Tells the style sheet which focused widget should show its focus ring: the
// widget that takes focus gets the property "focusVisible", true after Tab,
// Backtab, a shortcut or a move made by the app itself, false after a click.
// A ring is for finding the focus without a pointer; after a click the
// pointer has just said where it is.

#include <QObject>

class QApplication;
class QWidget;

namespace pendrel::app {

class FocusVisibility : public QObject {
    Q_OBJECT
public:
    // Watches every widget of the application; later calls do nothing.
    static void install(QApplication &application);

    // Whether `widget` has focus and should show its ring, for widgets that
    // paint their own.
    static bool shows(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace pendrel::app
