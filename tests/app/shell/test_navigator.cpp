/*
 * Checks how the navigator changes screens: the stack of routes, and the transition in which a
 * picture of the new screen rises over the live one. The Transition fixture starts every test with
 * /form just pushed over a settled "/", so a transition is already running. The tests set the
 * animation's time by hand, which makes each frame repeatable, and end it with finish() or by an
 * event that cuts it short. FormScreen supplies what they measure: a known colour, a count of
 * paints, and a field and button for input. A last test covers the AppStore mark and its text
 * form.
 */
#include "FakeServices.h"

#include "common/Errors.h"
#include "stores/AppStore.h"
#include "widgets/Navigator.h"
#include "widgets/ScreenSnapshot.h"

#include <QEasingCurve>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>
#include <gtest/gtest.h>

using namespace pendrel::app;
using namespace pendrel::test;

namespace {
// Each builder makes its page a child of the navigator it is given, so Qt deletes the page with
// the navigator at the latest.
RouteTable plainRoutes()
{
    RouteTable routes;
    for (const char *name : {"/", "/auth", "/home", "/setup"})
        routes[QString::fromLatin1(name)] = [](Navigator &n) { return new QWidget(&n); };
    return routes;
}

const QColor formColour(200, 40, 40);

// A form screen as the app builds them: a field and a button in a scrolling
// body, the field taking the focus, under a bar shown in narrow windows only
// (hidden as the screen gets its size, which lays it out again); painted in
// a colour of its own, and counting its paints.
class FormScreen : public QWidget {
public:
    explicit FormScreen(QWidget *parent) : QWidget(parent)
    {
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The viewport must not fill its own background, or it would hide the colour painted by
        // paintEvent().
        scroll->viewport()->setAutoFillBackground(false);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        field = new QLineEdit(body);
        button = new QPushButton(QStringLiteral("Save"), body);
        column->addWidget(field);
        column->addWidget(button);
        column->addStretch();
        scroll->setWidget(body);
        // This has to come after setWidget(), which turns the body's background filling on.
        body->setAutoFillBackground(false);
        _narrowBar = new QWidget(this);
        _narrowBar->setFixedHeight(60);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 40, 0, 0);
        layout->addWidget(_narrowBar);
        layout->addWidget(scroll);
        // Focus given to the screen as a whole goes on to the field, which is what the focus and
        // key tests look for.
        setFocusProxy(field);
    }

    QLineEdit *field;
    QPushButton *button;
    // Counts renderings into a picture as well as those on the window, since both go through
    // paintEvent().
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), formColour);
    }
    void resizeEvent(QResizeEvent *) override { _narrowBar->setVisible(width() < 300); }

private:
    QWidget *_narrowBar;
};

class Transition : public ::testing::Test {
protected:
    // The window must be exposed before the first push, because a hidden navigator changes screens
    // without a transition. The first transition is finished here so that only the one for /form
    // is left running. A failed exposure is reported with EXPECT because gtest's ASSERT macros
    // cannot be used in a constructor.
    Transition()
    {
        navigator.resize(400, 300);
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        navigator.push(QStringLiteral("/"));
        finish();
        navigator.push(QStringLiteral("/form"));
    }

    static RouteTable routes()
    {
        RouteTable table = plainRoutes();
        table[QStringLiteral("/form")] = [](Navigator &n) { return new FormScreen(&n); };
        return table;
    }

    // FormScreen has no Q_OBJECT, so qobject_cast is not available; the cast is valid only while
    // /form is the page on top.
    FormScreen *form() const { return static_cast<FormScreen *>(navigator.currentPage()); }

    // The navigator's own transition, while one runs.
    QVariantAnimation *running() const
    {
        // Only direct children are searched, so animations that belong to widgets inside the
        // screens are not mistaken for the transition.
        for (auto *animation :
             navigator.findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
            if (animation->state() == QAbstractAnimation::Running)
                return animation;
        }
        return nullptr;
    }

    void finish() const
    {
        // Reaching the full duration makes Qt stop the animation as if time had run out. With no
        // transition running this does nothing.
        if (QVariantAnimation *transition = running())
            transition->setCurrentTime(Navigator::transitionMilliseconds);
    }

    // The pictures left once deleted widgets are gone.
    qsizetype snapshots() const
    {
        // Widgets released with deleteLater() remain children until this event is delivered, so
        // they would still be counted without it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return navigator.findChildren<ScreenSnapshot *>().size();
    }

    QImage frameAt(int milliseconds)
    {
        // Needs a running transition, and a time below the full duration if another frame is to
        // follow, since reaching the end stops it.
        running()->setCurrentTime(milliseconds);
        return navigator.grab().toImage();
    }

    QColor backdrop() const { return navigator.palette().color(QPalette::Window); }

    AppTestEnvironment env;
    Navigator navigator{routes()};
};

// The colour of `top` drawn at `opacity` over `under`.
QColor blend(QColor under, QColor top, double opacity)
{
    // Moves from a towards b by the opacity and cuts off the fraction: 240 under 200 at 0.5 gives
    // 220. The cut can differ from the painter's rounding, which near() allows for.
    const auto mix = [opacity](int a, int b) { return static_cast<int>(a + (b - a) * opacity); };
    return {mix(under.red(), top.red()), mix(under.green(), top.green()),
            mix(under.blue(), top.blue())};
}

// Equal but for rounding.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}
} // namespace

TEST(Navigator, OpensFreshScreensAndKeepsTheStack)
{
    AppTestEnvironment env;
    Navigator navigator(plainRoutes());
    navigator.push(QStringLiteral("/"));
    // QPointer turns null when its widget is deleted, which shows below that replace() really
    // disposes of the old screen.
    QPointer<QWidget> splash = navigator.currentPage();
    navigator.replace(QStringLiteral("/auth"));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/auth")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());

    navigator.push(QStringLiteral("/home"));
    // Kept only to compare addresses; the widget may be gone after the next calls, so it must not
    // be used.
    QWidget *firstHome = navigator.currentPage();
    navigator.push(QStringLiteral("/setup"));
    EXPECT_TRUE(navigator.canPop());
    // The predicate accepts no route, so the whole stack is removed and a new /home is left alone
    // on it.
    navigator.pushAndRemoveUntil(QStringLiteral("/home"), [](const QString &) { return false; });
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_NE(navigator.currentPage(), firstHome);
    EXPECT_FALSE(navigator.canPop());

    // An unknown name throws and leaves the stack as it was.
    EXPECT_THROW(navigator.push(QStringLiteral("/nowhere")), pendrel::ArgumentError);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    // Out of sight, screens change without a transition.
    EXPECT_TRUE(navigator.findChildren<ScreenSnapshot *>().isEmpty());
}

TEST_F(Transition, TheScreenIsLiveInPlaceWhileItsPictureRisesAndFadesIn)
{
    ASSERT_NE(running(), nullptr);
    EXPECT_EQ(form()->geometry(), navigator.rect());
    EXPECT_TRUE(form()->isVisible());
    EXPECT_EQ(navigator.focusWidget(), form()->field);

    // The first frame is the bare backdrop; then the picture rises from a
    // quarter of the height below, fading in with the time's eased value.
    const int right = navigator.width() - 1;
    // The rightmost column is sampled because the field and the button do not reach it, so it
    // shows only the form's colour or the backdrop.
    EXPECT_EQ(frameAt(0).pixelColor(right, 150), backdrop());
    for (const int milliseconds : {60, 150, 200}) {
        SCOPED_TRACE(milliseconds);
        // At 150 ms progress is 0.5 and the eased value 1 - 0.5^3 = 0.875, so with a height of 300
        // the offset is 0.125 * 75 = 9.375, cut to 9: row 8 is backdrop and row 10 the picture.
        // The times must leave an offset of at least 1, or the row above would lie outside the
        // image.
        const double t =
            QEasingCurve(QEasingCurve::OutCubic).valueForProgress(milliseconds / 300.0);
        const int offset = static_cast<int>((1.0 - t) * navigator.height() / 4);
        const QImage frame = frameAt(milliseconds);
        EXPECT_EQ(frame.pixelColor(right, offset - 1), backdrop());
        EXPECT_TRUE(near(frame.pixelColor(right, offset + 1), blend(backdrop(), formColour, t)))
            << frame.pixelColor(right, offset + 1).name().toStdString();
    }

    // The last frame looks as the live screen does when the picture is gone.
    const QImage last = frameAt(Navigator::transitionMilliseconds - 1);
    // The frame before was taken one millisecond early because the picture is removed when the
    // full time is reached.
    finish();
    EXPECT_EQ(snapshots(), 0);
    EXPECT_EQ(running(), nullptr);
    EXPECT_EQ(form()->geometry(), navigator.rect());
    EXPECT_EQ(navigator.focusWidget(), form()->field);
    QCoreApplication::processEvents();
    const QImage live = navigator.grab().toImage();
    int differing = 0;
    for (int y = 0; y < live.height(); ++y) {
        for (int x = 0; x < live.width(); ++x)
            differing += !near(last.pixelColor(x, y), live.pixelColor(x, y));
    }
    EXPECT_EQ(differing, 0) << "pixels unlike the live screen";
}

TEST_F(Transition, TheLiveScreenIsPaintedOnceForItsPictureAndOnceAfter)
{
    // Every frame repaints the whole navigator; Qt skips the screen covered
    // by the opaque picture.
    for (int milliseconds = 0; milliseconds < Navigator::transitionMilliseconds;
         milliseconds += 30) {
        running()->setCurrentTime(milliseconds);
        navigator.repaint();
    }
    EXPECT_EQ(form()->paints, 1);
    finish();
    navigator.repaint();
    EXPECT_EQ(form()->paints, 2);
}

TEST_F(Transition, KeysTypedMeanwhileEndItAndReachTheFocusedField)
{
    running()->setCurrentTime(100);
    // The key goes to the window and not to a widget, so it takes the same route as real input. It
    // must both end the transition and arrive as the "a" of "ab".
    QTest::keyClick(navigator.windowHandle(), Qt::Key_A);
    EXPECT_EQ(running(), nullptr);
    EXPECT_EQ(snapshots(), 0);
    QTest::keyClick(navigator.windowHandle(), Qt::Key_B);
    EXPECT_EQ(form()->field->text(), QStringLiteral("ab"));
}

TEST_F(Transition, APressOnThePictureEndsItAndIsDropped)
{
    running()->setCurrentTime(100);
    ASSERT_NE(navigator.findChild<ScreenSnapshot *>(), nullptr);
    // Where the live button is: the picture shows it lower down just now.
    const QPoint button = form()->button->mapTo(&navigator, form()->button->rect().center());
    int clicks = 0;
    QObject::connect(form()->button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The first click hits the picture that covers the live button, so it only ends the
    // transition; the same click again reaches the button.
    QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, button);
    EXPECT_EQ(running(), nullptr);
    EXPECT_EQ(snapshots(), 0);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Transition, CutShortItLeavesNoPictureAndNoScreenDisplaced)
{
    const struct {
        const char *name;
        std::function<void(Navigator &)> cut;
        qsizetype snapshots; // the next transition's, if one started
    } cases[] = {
        {"push", [](Navigator &n) { n.push(QStringLiteral("/form")); }, 1},
        {"replace", [](Navigator &n) { n.replace(QStringLiteral("/home")); }, 1},
        {"pop", [](Navigator &n) { n.pop(); }, 0},
        {"resize", [](Navigator &n) { n.resize(500, 420); }, 0},
        {"screen destroyed", [](Navigator &n) { delete n.currentPage(); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a new form for each case, so that the cut at 100 ms meets a running transition.
        navigator.push(QStringLiteral("/form"));
        running()->setCurrentTime(100);
        c.cut(navigator);
        EXPECT_EQ(snapshots(), c.snapshots);
        EXPECT_EQ(running() != nullptr, c.snapshots == 1);
        // Pages still visible must fill the navigator at its present size, which the resize case
        // has changed; the picture itself is left out.
        for (QWidget *page : navigator.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (page->isVisible() && !qobject_cast<ScreenSnapshot *>(page)) {
                EXPECT_EQ(page->geometry(), navigator.rect());
            }
        }
        finish();
        EXPECT_EQ(snapshots(), 0);
    }
}

TEST(AppStore, MarkAndTextForm)
{
    AppTestEnvironment env;
    auto &store = AppStore::instance();
    EXPECT_EQ(
        store.toString(),
        QStringLiteral("isLoading: false,\nopenFabMenu: false,\nlastOTPUpdatedId: null\n    "));
    int notices = 0;
    const auto connection = QObject::connect(&store, &AppStore::changed, [&notices] { ++notices; });
    store.setLastOTPGenerated(4);
    store.setLastOTPGenerated(9);
    EXPECT_EQ(store.lastOTPUpdatedId(), 9);
    // Both calls notify, and the later id replaces the earlier one.
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(store.toString().contains(QStringLiteral("lastOTPUpdatedId: 9\n")));
    // The store is a shared instance that outlives this test, while the slot refers to a local
    // counter, so the connection must end here.
    QObject::disconnect(connection);
}
