// Every focusable control shows where the keyboard focus is, in both looks,
// with an indicator of at least 3:1 contrast (WCAG 2.2 non-text contrast)
// against what it sits on.

#include "FakeServices.h"
#include "TestStore.h"

#include "collections/OTPCollection.h"
#include "platform/ZXingQrCodec.h"
#include "routes/AppPages.h"
#include "themes/AppTheme.h"
#include "widgets/Navigator.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <cmath>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Relative luminance and contrast ratio as WCAG 2.x defines them.
double luminance(const QColor &color)
{
    const auto channel = [](double c) {
        // Undoes the sRGB curve, which is a straight line near black and a power above it. For
        // 0x77, 119 / 255 = 0.467 gives about 0.184.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant, and the 0.05
    // keeps the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, MatchesPublishedRatios)
{
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // Grey has equal channels, so its luminance is the 0.184 of one channel: 1.05 / 0.234 is about
    // 4.48.
    EXPECT_NEAR(contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

// How a control marks its focus: a ring of its own, or the outline that
// the field rules give it.
enum class Indicator { Ring, FieldOutline };

struct Control {
    const char *name;
    // Rings are the default, so the lists below name an indicator only for fields.
    Indicator indicator = Indicator::Ring;
};

class FocusRings : public ::testing::TestWithParam<ThemeKind> {
protected:
    FocusRings()
    {
        // The look and the account are in place before the home screen opens, so it is built with
        // both.
        AppTheme::apply(*qApp, GetParam());
        store.add({OTPCollection::create({.otpType = QStringLiteral("hotp"),
                                          .accountName = QStringLiteral("alice@example.com"),
                                          .currentCounter = 1,
                                          .otpLength = 6,
                                          .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQ"),
                                          .algorithm = QStringLiteral("SHA1"),
                                          .issuerName = QStringLiteral("Issuer")})});
        navigator.resize(1200, 800);
        navigator.show();
        open(QStringLiteral("/home"));
    }
    // The theme belongs to the application, which outlives the test; without this a dark run would
    // leak into later tests.
    ~FocusRings() override { AppTheme::apply(*qApp, ThemeKind::Light); }

    // Opens a route on top and lets every transition run to its end.
    void open(const QString &route)
    {
        navigator.push(route);
        settle();
    }

    void settle()
    {
        QCoreApplication::processEvents();
        for (QVariantAnimation *animation : navigator.findChildren<QVariantAnimation *>()) {
            // Jumping to the end avoids waiting in real time, and keeps the colours from being
            // read halfway through a transition. The event rounds before and after let queued work
            // start animations and then act on their end.
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->duration());
        }
        QCoreApplication::processEvents();
    }

    QWidget *find(const char *name) const
    {
        return navigator.findChild<QWidget *>(QLatin1String(name));
    }

    QColor pixel(QWidget *control, QPoint at)
    {
        QCoreApplication::processEvents();
        // Grabs the whole navigator rather than the control, because the surface beside a ring
        // lies outside the control's own rectangle.
        return navigator.grab().toImage().pixelColor(control->mapTo(&navigator, at));
    }

    // Focuses each control from the keyboard and checks the indicator at the
    // middle of its top edge against the control's look without focus there
    // and against the surface beside it: the one above for rings, the
    // field's own fill for field outlines (whose colours are fixed by the
    // field rules).
    void expectIndicators(std::initializer_list<Control> controls)
    {
        for (const Control &control : controls) {
            SCOPED_TRACE(control.name);
            QWidget *widget = find(control.name);
            // Ends only this helper when a control is missing: the controls after it go unchecked,
            // but the test that called it carries on.
            ASSERT_TRUE(widget);
            // Parks the focus on the navigator, so that the idle colour is read without any
            // indicator.
            navigator.setFocus();
            const QPoint edge(widget->width() / 2, 1);
            const QColor idle = pixel(widget, edge);
            // The edge point is at y = 1, so a ring is compared with y = -2, just above the
            // control, and a field with y = 4, inside its fill.
            const QColor surface =
                pixel(widget, edge + QPoint(0, control.indicator == Indicator::Ring ? -3 : 3));

            widget->setFocus(Qt::MouseFocusReason);
            if (control.indicator == Indicator::Ring) {
                EXPECT_EQ(pixel(widget, edge), idle) << "a click shows no ring";
            }

            // The control still has focus from the click, and focusing it again would change
            // nothing, so the focus has to leave before it can return with the Tab reason.
            navigator.setFocus();
            widget->setFocus(Qt::TabFocusReason);
            const QColor focused = pixel(widget, edge);
            EXPECT_GE(contrast(focused, surface), 3.0) << focused.name().toStdString();
            if (control.indicator == Indicator::Ring) {
                EXPECT_EQ(focused, theme::focusRing) << focused.name().toStdString();
                // The same pixel must also stand out from its own unfocused look, not only from
                // the surface next to it.
                EXPECT_GE(contrast(focused, idle), 3.0) << idle.name().toStdString();
            } else {
                // For a field a visible change is enough here; its outline has already been held
                // to 3:1 against the fill.
                EXPECT_NE(focused, idle);
            }
        }
    }

    // Members are destroyed in reverse order, so the navigator and its pages go before the store
    // and the services.
    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
};

} // namespace

TEST_P(FocusRings, HomeScreenControls)
{
    // StrongFocus accepts focus both by Tab and by click, the two ways expectIndicators tries.
    find("otpCard")->setFocusPolicy(Qt::StrongFocus);
    expectIndicators({{"settingsButton"},
                      {"lockButton"},
                      {"editButton"},
                      {"copyButton"},
                      {"refreshButton"},
                      {"termsLink"},
                      {"#openMenu"},
                      {"otpCard"},
                      {"searchField", Indicator::FieldOutline}});
}

TEST_P(FocusRings, ActionMenuEntries)
{
    // The entries are looked up only once the menu is open and still, as their pixels are read
    // from the screen.
    static_cast<QAbstractButton *>(find("#openMenu"))->click();
    settle();
    expectIndicators({{"#closeMenu"}, {"fabEntryButton1"}});
}

TEST_P(FocusRings, AccountDialogControls)
{
    // The dialog is walked in stages, since each click brings up the controls that the next list
    // checks: first the form, then the details, then the QR code.
    static_cast<QAbstractButton *>(find("editButton"))->click();
    settle();
    expectIndicators(
        {{"saveButton"}, {"showDetailsButton"}, {"accountName", Indicator::FieldOutline}});
    static_cast<QAbstractButton *>(find("showDetailsButton"))->click();
    settle();
    expectIndicators({{"showQrCodeButton"}, {"removeButton"}});
    // The codec is registered before the click that asks for the QR code.
    Services::instance().registerQrCodec(std::make_unique<ZXingQrCodec>());
    static_cast<QAbstractButton *>(find("showQrCodeButton"))->click();
    settle();
    expectIndicators({{"copyLinkButton"}});
}

TEST_P(FocusRings, SetupFormControls)
{
    // Goes on top of the home screen that the constructor opened.
    open(QStringLiteral("/setup"));
    expectIndicators({{"backButton"},
                      {"otpTypeSegmenttotp"},
                      {"otpTypeSegmenthotp"},
                      {"saveButton"},
                      {"algorithm", Indicator::FieldOutline},
                      {"secretKey", Indicator::FieldOutline}});
}

TEST_P(FocusRings, SettingsFormControls)
{
    open(QStringLiteral("/settings"));
    expectIndicators(
        {{"themeSegmentdark"}, {"saveButton"}, {"autoLockMinutes", Indicator::FieldOutline}});
}

std::string lookName(const ::testing::TestParamInfo<ThemeKind> &look)
{
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, as in BothLooks/FocusRings.HomeScreenControls/Dark.
    return look.param == ThemeKind::Light ? "Light" : "Dark";
}

// Runs each of the five FocusRings tests once per look, ten in all.
INSTANTIATE_TEST_SUITE_P(BothLooks, FocusRings,
                         ::testing::Values(ThemeKind::Light, ThemeKind::Dark), lookName);
