#include "main/ThemeFollower.h"

#include "platform/Services.h"
#include "stores/UserSettings.h"

#include <QApplication>
#include <QPointer>

namespace pendrel::app {

namespace {

// The theme the settings ask for; the system is asked only when they leave
// the choice to it.
ThemeKind wantedKind()
{
    switch (Services::instance().settings().theme) {
    case AppSettings::Theme::Light:
        return ThemeKind::Light;
    case AppSettings::Theme::Dark:
        return ThemeKind::Dark;
    case AppSettings::Theme::System:
        break;
    }
    return Services::instance().appearance().isDarkMode() ? ThemeKind::Dark : ThemeKind::Light;
}

} // namespace

ThemeFollower::ThemeFollower(QApplication &application, QObject *parent)
    : QObject(parent), _application(application)
{
    apply(wantedKind());
    // The service may outlive the follower (it is process-wide), hence the
    // guarded pointer rather than unregistering in a destructor.
    Services::instance().appearance().setChangeListener([self = QPointer(this)] {
        if (self)
            self->follow();
    });
    connect(&UserSettings::instance(), &UserSettings::changed, this, &ThemeFollower::follow);
    application.installEventFilter(this);
}

bool ThemeFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &_application && event->type() == QEvent::ApplicationPaletteChange && !_applying)
        follow();
    return QObject::eventFilter(watched, event);
}

void ThemeFollower::follow()
{
    const ThemeKind kind = wantedKind();
    // Setting a style sheet repolishes every widget: only a new kind, or a
    // palette someone else put in place of the theme's, is worth it.
    if (kind != _kind || QGuiApplication::palette() != _applied)
        apply(kind);
}

void ThemeFollower::apply(ThemeKind kind)
{
    // Applying sets the palette, which sends palette changes back to us.
    _applying = true;
    AppTheme::apply(_application, kind);
    _applying = false;
    _kind = kind;
    _applied = QGuiApplication::palette();
}

} // namespace pendrel::app
