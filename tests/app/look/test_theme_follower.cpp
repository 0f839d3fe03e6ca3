// The look follows the theme setting, and with "system" the system's
// appearance, while the app runs; the theme's own palette changes never set
// it off again.

#include "FakeServices.h"

#include "main/ThemeFollower.h"
#include "stores/UserSettings.h"
#include "themes/AppTheme.h"
#include "widgets/CountdownRing.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Counts the application palette changes the app object receives.
class PaletteChanges : public QObject {
public:
    PaletteChanges() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            ++count;
        return false;
    }
    int count = 0;
};

class FollowingTheSystem : public ::testing::Test {
protected:
    ~FollowingTheSystem() override { AppTheme::apply(*qApp, ThemeKind::Light); }

    QImage ringPixels()
    {
        ring.ensurePolished();
        return ring.grab().toImage();
    }

    AppTestEnvironment env;
    CountdownRing ring;
};

} // namespace

TEST_F(FollowingTheSystem, SwitchesLookBothWaysAndRepaintsCustomWidgets)
{
    ring.setText(QStringLiteral("30"));
    ring.setProgress(0.5);
    env.appearance->dark = true;
    ThemeFollower follower(*qApp);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Dark));
    const QImage dark = ringPixels();

    PaletteChanges changes;
    env.appearance->switchTo(false);
    EXPECT_EQ(follower.kind(), ThemeKind::Light);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Light));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::WindowText), theme::text);
    EXPECT_NE(ringPixels(), dark);
    // The theme's own palette change comes back as an event; it must not
    // start another round.
    const int afterSwitch = changes.count;
    EXPECT_GE(afterSwitch, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count, afterSwitch);

    // A notice that changes nothing re-applies nothing.
    env.appearance->switchTo(false);
    EXPECT_EQ(changes.count, afterSwitch);

    env.appearance->switchTo(true);
    EXPECT_EQ(follower.kind(), ThemeKind::Dark);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Dark));
    EXPECT_EQ(ringPixels(), dark);
}

TEST_F(FollowingTheSystem, APaletteSetFromElsewhereGivesWayToTheTheme)
{
    ThemeFollower follower(*qApp);
    const QPalette light = QGuiApplication::palette();

    // A platform that swaps the palette for its dark one, telling no one else.
    env.appearance->dark = true;
    QApplication::setPalette(QPalette(Qt::white, Qt::black));
    EXPECT_EQ(follower.kind(), ThemeKind::Dark);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Dark));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), theme::background);

    // The same swap with the system still light puts the light palette back.
    env.appearance->switchTo(false);
    QApplication::setPalette(QPalette(Qt::white, Qt::black));
    EXPECT_EQ(follower.kind(), ThemeKind::Light);
    EXPECT_EQ(QGuiApplication::palette(), light);
}

TEST_F(FollowingTheSystem, EndsListeningWithItsLife)
{
    {
        ThemeFollower follower(*qApp);
    }
    env.appearance->switchTo(true);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Light));
}

TEST_F(FollowingTheSystem, ALightOrDarkSettingHoldsWhateverTheSystemSays)
{
    using Theme = AppSettings::Theme;
    const struct {
        Theme setting;
        bool systemDark;
        ThemeKind kind;
    } cases[] = {
        {Theme::Light, true, ThemeKind::Light},
        {Theme::Dark, false, ThemeKind::Dark},
        {Theme::System, true, ThemeKind::Dark},
        {Theme::System, false, ThemeKind::Light},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(AppSettings::themeName(c.setting).toStdString());
        AppSettings settings;
        settings.theme = c.setting;
        Services::instance().setSettings(settings);
        env.appearance->dark = c.systemDark;
        ThemeFollower follower(*qApp);
        EXPECT_EQ(follower.kind(), c.kind);
        EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(c.kind));

        // The system changing its mind moves only a look that follows it.
        env.appearance->switchTo(!c.systemDark);
        const ThemeKind flipped = c.kind == ThemeKind::Dark ? ThemeKind::Light : ThemeKind::Dark;
        EXPECT_EQ(follower.kind(), c.setting == Theme::System ? flipped : c.kind);
    }
}

TEST_F(FollowingTheSystem, SavedSettingsApplyTheirThemeAtOnce)
{
    ThemeFollower follower(*qApp);
    AppSettings settings;
    settings.theme = AppSettings::Theme::Dark;
    ASSERT_EQ(UserSettings::instance().apply(settings), std::nullopt);
    EXPECT_EQ(follower.kind(), ThemeKind::Dark);
    EXPECT_EQ(qApp->styleSheet(), AppTheme::styleSheet(ThemeKind::Dark));

    // A save that fails leaves the look as it is.
    env.settingsStore->failure = QStringLiteral("disk full");
    settings.theme = AppSettings::Theme::Light;
    EXPECT_EQ(UserSettings::instance().apply(settings), QStringLiteral("disk full"));
    EXPECT_EQ(follower.kind(), ThemeKind::Dark);

    env.settingsStore->failure.reset();
    settings.theme = AppSettings::Theme::System;
    ASSERT_EQ(UserSettings::instance().apply(settings), std::nullopt);
    EXPECT_EQ(follower.kind(), ThemeKind::Light);
}
