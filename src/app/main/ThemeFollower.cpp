#include "main/ThemeFollower.h"

#include "platform/Services.h"

#include <QApplication>
#include <QPointer>

namespace pendrel::app {

namespace {

ThemeKind systemKind()
{
    return Services::instance().appearance().isDarkMode() ? ThemeKind::Dark : ThemeKind::Light;
}

} // namespace

ThemeFollower::ThemeFollower(QApplication &application, QObject *parent)
    : QObject(parent), _application(application)
{
    apply(systemKind());
    // The service may outlive the follower (it is process-wide), hence the
    // guarded pointer rather than unregistering in a destructor.
    Services::instance().appearance().setChangeListener([self = QPointer(this)] {
        if (self)
            self->follow();
    });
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
    const ThemeKind kind = systemKind();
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
