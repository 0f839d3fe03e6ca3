#pragma once
// Keeps the app's look in step with the theme setting while the app runs:
// with "system", the theme the appearance service asks for, applied again
// whenever the service reports a change of kind; with "light" or "dark", that
// theme whatever the system says. Applied at start, again when the settings
// change, and whenever someone other than the theme replaces the palette.

#include "themes/AppTheme.h"

#include <QObject>
#include <QPalette>

class QApplication;

namespace pendrel::app {

class ThemeFollower : public QObject {
    Q_OBJECT
public:
    // Applies the theme the settings in force ask for at once.
    explicit ThemeFollower(QApplication &application, QObject *parent = nullptr);

    ThemeKind kind() const { return _kind; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void apply(ThemeKind kind);

    QApplication &_application;
    ThemeKind _kind = ThemeKind::Light;
    // The palette the theme set last: a palette change that leaves it in
    // place is the theme's own echo, not news from the system.
    QPalette _applied;
    bool _applying = false;
};

} // namespace pendrel::app
