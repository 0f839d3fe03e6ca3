// The screens carry no style sheets of their own: the application sheet
// reaches every part by object name or property.

#include "FakeServices.h"
#include "TestStore.h"

#include "collections/OTPCollection.h"
#include "routes/AppPages.h"
#include "themes/AppTheme.h"
#include "widgets/CardFrame.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <cmath>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Members are built in the order declared, so the test environment stands before the store and the
// navigator use it, and goes last. Each test starts in a shown 1200 by 800 window with no route
// pushed yet.
class Look : public ::testing::Test {
protected:
    Look()
    {
        // One stored account gives the home screen an entry whose dialog the tests can open
        // through editButton.
        store.add({OTPCollection::create({.otpType = QStringLiteral("totp"),
                                          .accountName = QStringLiteral("alice@example.com"),
                                          .periodSeconds = 30,
                                          .otpLength = 6,
                                          .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQ"),
                                          .algorithm = QStringLiteral("SHA1"),
                                          .issuerName = QStringLiteral("Issuer")})});
        navigator.resize(1200, 800);
        navigator.show();
    }

    // The predicate refuses every route already on the stack, so nothing stays beneath the new
    // page and each call starts from a stack of one. Pending events are run before the page is
    // handed back.
    QWidget *open(const QString &route)
    {
        navigator.pushAndRemoveUntil(route, [](const QString &) { return false; });
        QCoreApplication::processEvents();
        return navigator.currentPage();
    }

    // Searches the whole navigator and not just the current page, so parts of an opened dialog are
    // found too. The result is null when no child has both the name and the type T; most callers
    // use it unchecked, so the part must exist by then.
    template <typename T> T *find(const char *name) const
    {
        return navigator.findChild<T *>(QLatin1String(name));
    }

    // A style sheet reaches a widget's palette when the widget is polished, which normally waits
    // until it is first shown. Polishing here first makes the colour the sheet's own, whether or
    // not the widget has been on screen.
    static QColor foreground(QWidget *widget)
    {
        widget->ensurePolished();
        return widget->palette().color(widget->foregroundRole());
    }

    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
};

} // namespace

// Looks through every widget under the navigator on each route, with a dialog open where the
// screen offers one and an error toast raised, so parts that come and go are held to the rule as
// well.
TEST_F(Look, NoWidgetOfAnyScreenStylesItself)
{
    for (const char *route :
         {"/", "/auth", "/home", "/setup", "/backup", "/restore", "/settings"}) {
        SCOPED_TRACE(route);
        QWidget *page = open(QLatin1String(route));
        // Screens without this button simply skip the dialog.
        if (auto *edit = page->findChild<QToolButton *>(QStringLiteral("editButton")))
            edit->click(); // the account dialog
        ToastQueue::instance().show(page, QStringLiteral("message"), ToastQueue::Kind::Error);
        for (const QWidget *widget : navigator.findChildren<QWidget *>())
            EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->objectName().toStdString();
        // The queue is a single shared instance, so it is emptied before the next route is opened.
        ToastQueue::instance().clear();
    }
}

// Reads colours and a font back from the polished widgets, so a renamed object or a selector that
// no longer matches shows up as a wrong value.
TEST_F(Look, TheSheetReachesEachPartByNameOrProperty)
{
    open(QStringLiteral("/home"));
    EXPECT_EQ(foreground(find<QWidget>("termsLink")), theme::primary);
    EXPECT_EQ(foreground(find<QWidget>("searchIcon")), theme::text);
    EXPECT_EQ(foreground(find<QToolButton>("refreshButton")), theme::primary);
    find<QToolButton>("editButton")->click();
    // The details are opened before the buttons that follow are looked up; foreground()
    // dereferences whatever find() returns.
    find<QPushButton>("showDetailsButton")->click();
    EXPECT_EQ(foreground(find<QPushButton>("showDetailsButton")), theme::primary);
    EXPECT_EQ(foreground(find<QPushButton>("showQrCodeButton")), theme::primary);
    EXPECT_EQ(foreground(find<QPushButton>("removeButton")), theme::danger);

    open(QStringLiteral("/setup"));
    EXPECT_EQ(foreground(find<QPushButton>("otpTypeSegmenthotp")), theme::text);
    // The font family is what shows that the sheet reached this label.
    EXPECT_EQ(find<QLabel>("algorithmArrow")->font().family(), QStringLiteral("Material Icons"));
    open(QStringLiteral("/restore"));
    EXPECT_EQ(foreground(find<QToolButton>("chooseFileButton")), theme::primary);
}

TEST_F(Look, CardsAreFlatInTheLightLookAndRaisedInTheDarkOne)
{
    // Collects the cards afresh on each call, from the current page alone, so a look change
    // between two calls cannot leave a stale list.
    const auto cards = [this] {
        QList<CardFrame *> shown;
        for (CardFrame *card : navigator.currentPage()->findChildren<CardFrame *>())
            shown << card;
        return shown;
    };
    for (const char *route : {"/home", "/setup"}) {
        SCOPED_TRACE(route);
        open(QLatin1String(route));
        // With no cards the loops below would pass without checking anything.
        ASSERT_FALSE(cards().isEmpty());
        for (CardFrame *card : cards())
            EXPECT_EQ(card->graphicsEffect(), nullptr);

        // The look changes while the page stays open, so cards that already exist must gain their
        // shadow, and lose it again further down.
        AppTheme::apply(*qApp, ThemeKind::Dark);
        for (CardFrame *card : cards()) {
            // The cast gives null both for a missing effect and for one of another kind, and the
            // assertion ends the test before the pointer is used.
            const auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(card->graphicsEffect());
            ASSERT_TRUE(shadow);
            EXPECT_GT(shadow->blurRadius(), 0);
            EXPECT_GT(shadow->offset().y(), 0);
        }

        AppTheme::apply(*qApp, ThemeKind::Light);
        for (CardFrame *card : cards())
            EXPECT_EQ(card->graphicsEffect(), nullptr);
    }
}

TEST_F(Look, HintsAreHalfStrengthTextInWeight500UntilTheFieldHasText)
{
    open(QStringLiteral("/setup"));
    auto *field = find<QLineEdit>("accountName");
    field->ensurePolished();
    // HexArgb puts the alpha first: 80 is 128 of 255, about half strength, over the colour 2b2d42.
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText).name(QColor::HexArgb),
              QStringLiteral("#802b2d42"));
    EXPECT_EQ(field->font().weight(), QFont::Medium);

    // Typed text keeps the fields' own light weight.
    QTest::keyClicks(field, QStringLiteral("a"));
    EXPECT_EQ(field->font().weight(), QFont::Light);
    // Deleting the only character empties the field, so the weight has to follow the text in both
    // directions and not just on the first key.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->font().weight(), QFont::Medium);
}

TEST_F(Look, TitleMediumAndBodyLargeLinesAreOneAndAHalfTimesTheirSizeInTheLightLook)
{
    struct Case {
        const char *role;
        int lightLineBox;
    };
    // The light boxes are 1.5 times the text size: 24 for a size of 16, and 30 for a size of 20.
    for (const Case &role : {Case{"titleMedium", 24}, Case{"bodyLarge", 30}}) {
        SCOPED_TRACE(role.role);
        QLabel label(QStringLiteral("Account name"));
        AppTheme::setTextRole(&label, role.role);
        label.ensurePolished();
        EXPECT_EQ(label.sizeHint().height(), role.lightLineBox);

        AppTheme::apply(*qApp, ThemeKind::Dark);
        // The role is set again after the switch so that the label is measured in the dark look,
        // where the line has its font's natural height, rounded up: 18.4 would give 19.
        AppTheme::setTextRole(&label, role.role);
        EXPECT_EQ(label.sizeHint().height(),
                  static_cast<int>(std::ceil(QFontMetricsF(label.font()).height())));
        AppTheme::apply(*qApp, ThemeKind::Light);
    }
}

TEST_F(Look, TheSettingsScreenShowsEveryTextWholeInBothLooks)
{
    // With PENDREL_SCREENSHOTS naming a folder, the screen is saved there
    // in each look for a person to look at.
    const QString shots = qEnvironmentVariable("PENDREL_SCREENSHOTS");
    for (const ThemeKind kind : {ThemeKind::Light, ThemeKind::Dark}) {
        const char *name = kind == ThemeKind::Light ? "light" : "dark";
        SCOPED_TRACE(name);
        AppTheme::apply(*qApp, kind);
        open(QStringLiteral("/home"));
        // Pushed on top of the home screen, so the page arrives with a transition as it does in
        // use.
        navigator.push(QStringLiteral("/settings"));
        QWidget *page = navigator.currentPage();
        // The screen as it stands once its transition is over.
        QCoreApplication::processEvents();
        // Jumps each running animation to its end instead of waiting for it; sizes measured
        // halfway through a transition would not be the final ones.
        for (QVariantAnimation *animation : navigator.findChildren<QVariantAnimation *>()) {
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->duration());
        }
        QCoreApplication::processEvents();
        for (const QLabel *label : page->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            // The height a wrapped label needs depends on the width it was given, so it is asked
            // for at that width. Other labels must have room for their size hint both ways.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width());
                EXPECT_GE(label->height(), label->sizeHint().height());
            }
        }
        for (const QPushButton *button : page->findChildren<QPushButton *>()) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(button->width(), button->sizeHint().width());
        }
        // An unset variable reads as an empty string, so an ordinary run writes no pictures.
        if (!shots.isEmpty()) {
            // The window, and the whole scrolling body below its fold.
            navigator.grab().save(
                QStringLiteral("%1/settings-%2.png").arg(shots, QLatin1String(name)));
            page->findChild<QWidget *>(QStringLiteral("pageBody"))
                ->grab()
                .save(QStringLiteral("%1/settings-%2-body.png").arg(shots, QLatin1String(name)));
        }
    }
    // The application object outlives this test, so the light look is put back for the tests that
    // follow.
    AppTheme::apply(*qApp, ThemeKind::Light);
}
