/*
 * Builds the app bars and back buttons that pages share, with the navigation, message and width
 * helpers behind them. Back buttons and goBack() ask the page's Navigator whether there is a
 * screen to return to. Parts that depend on the width register through followPageWidth() and sort
 * each width with widthClassOf(). An app bar has either a back arrow and title or a centred logo,
 * and addAppBarAction() works with the logo form, which holds the "appBarActions" widget.
 */
#include "utils/SharedControls.h"

#include "themes/AppTheme.h"
#include "widgets/Navigator.h"
#include "widgets/ResizeFollower.h"
#include "widgets/ToastQueue.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QToolButton>

namespace pendrel::app {

namespace {

// A back arrow that closes the page; shown only while the page is on top
// of another screen, which is known once the page is on the stack.
QToolButton *backArrowButton(QWidget *page, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("backButton"));
    button->setProperty("iconButton", true);
    button->setText(icon::arrowBack);
    button->setToolTip(QStringLiteral("Back"));
    button->setAccessibleName(QStringLiteral("Back"));
    button->setCursor(Qt::PointingHandCursor);
    // Stays hidden when the page has no navigator, or until the page becomes the current one.
    button->hide();
    QObject::connect(button, &QToolButton::clicked, page, [page] { goBack(page); });
    if (Navigator *navigator = Navigator::of(page)) {
        const auto refresh = [navigator, page, button] {
            // canPop() describes the stack as it is now, so a page that is not the current one
            // leaves its arrow alone.
            if (navigator->currentPage() == page)
                button->setVisible(navigator->canPop());
        };
        // The button is the context object, so the connection ends with it and the lambda never
        // runs on a deleted button.
        QObject::connect(navigator, &Navigator::currentChanged, button, refresh);
        // A page that is already current may get no further signal, so the first state is set
        // here.
        refresh();
    }
    return button;
}

} // namespace

void goBack(QWidget *page)
{
    if (Navigator *navigator = Navigator::of(page); navigator && navigator->canPop())
        navigator->pop();
}

WidthClass widthClassOf(int logicalWidth)
{
    // Tested from the widest down, and each breakpoint belongs to the wider class: a width of
    // exactly desktopBreakpoint is Desktop.
    if (logicalWidth >= desktopBreakpoint)
        return WidthClass::Desktop;
    if (logicalWidth >= tabletBreakpoint)
        return WidthClass::Tablet;
    return WidthClass::Phone;
}

WidthClass widthClassOf(const QWidget *widget)
{
    // Measures the whole window, so a narrow widget in a wide window still counts as Desktop.
    return widthClassOf(widget->window()->width());
}

void customSnackBar(QWidget *context, const QString &message, const QString &type)
{
    // Only the exact text "error" gives the error look; any other type is shown as information.
    const auto kind =
        type == QLatin1String("error") ? ToastQueue::Kind::Error : ToastQueue::Kind::Info;
    ToastQueue::instance().show(context, message, kind);
}

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so each one set needs its own restore. Tying the pair to a scope
    // keeps them matched on early returns and when nested.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void goHomeWithMessage(QWidget *page, const QString &message)
{
    // Fetched before the page goes, as it is needed afterwards. The page must belong to a
    // navigator.
    Navigator *navigator = Navigator::of(page);
    // The predicate accepts no route, so no earlier screen is kept beneath home.
    navigator->pushAndRemoveUntil(QStringLiteral("/home"), [](const QString &) { return false; });
    // The page is closed by now; the message shows over the navigator's window.
    customSnackBar(navigator, message);
}

void followPageWidth(QWidget *page, QObject *owner, std::function<void(int)> onWidth)
{
    ResizeFollower::follow(page, owner,
                           [onWidth = std::move(onWidth)](QSize size) { onWidth(size.width()); });
}

void showByWidthClass(QWidget *widget, QWidget *page, bool atDesktop)
{
    followPageWidth(page, widget, [widget, atDesktop](int width) {
        const bool desktop = widthClassOf(width) == WidthClass::Desktop;
        // With atDesktop false the widget shows at phone and tablet widths and hides at desktop
        // ones. The page's own width decides, not the window's.
        widget->setVisible(desktop == atDesktop);
    });
}

QWidget *customAppBar(QWidget *page, const std::optional<QString> &title,
                      const std::optional<QString> &type)
{
    auto *bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(64);

    // Any other type, or none, gives the logo bar, which leaves the title unused.
    if (type && *type == QLatin1String("small_screen")) {
        auto *layout = new QHBoxLayout(bar);
        layout->setContentsMargins(8, 0, 16, 0);
        layout->addWidget(backArrowButton(page, bar));
        auto *label = new QLabel(title.value_or(QString()), bar);
        label->setObjectName(QStringLiteral("appBarTitle"));
        AppTheme::setTextRole(label, "titleLarge");
        layout->addWidget(label, 1);
        showByWidthClass(bar, page, false);
        return bar;
    }

    auto *logo = new QSvgWidget(QStringLiteral(":/assets/logos/logo.svg"), bar);
    logo->setObjectName(QStringLiteral("appBarLogo"));
    // The wordmark is 180 units wide, centred in the bar.
    const QSize art = logo->renderer()->defaultSize();
    // Art without a size has no ratio to keep and gets a fixed box. Otherwise the height bound of
    // 10000 leaves the width to decide: art of 360 by 80 becomes 180 by 40.
    logo->setFixedSize(art.isEmpty() ? QSize(180, 40)
                                     : art.scaled(180, 10000, Qt::KeepAspectRatio));
    // The screen's action buttons share the one cell with the logo, laid
    // over its right end, so that the logo stays in the middle of the bar
    // whatever they take.
    auto *actions = new QWidget(bar);
    actions->setObjectName(QStringLiteral("appBarActions"));
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    auto *layout = new QGridLayout(bar);
    // Even margins keep the logo in the very middle of the bar.
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(logo, 0, 0, Qt::AlignCenter);
    // Created after the logo, the holder stacks above it, so the buttons still get their clicks
    // where the two overlap.
    layout->addWidget(actions, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    return bar;
}

QToolButton *addAppBarAction(QWidget *bar, QChar glyph, const QString &name,
                             const QString &objectName)
{
    auto *actions = bar->findChild<QWidget *>(QStringLiteral("appBarActions"));
    auto *button = new QToolButton(actions);
    // As large as the cards' icon buttons: the round hover and focus shapes
    // need a square button.
    constexpr int size = 36;
    button->setFixedSize(size, size);
    button->setObjectName(objectName);
    button->setProperty("iconButton", true);
    button->setText(glyph);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    // Buttons line up in the order of the calls.
    actions->layout()->addWidget(button);
    return button;
}

QWidget *customBackButton(QWidget *page)
{
    auto *row = new QWidget(page);
    row->setObjectName(QStringLiteral("backButtonRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the row's room while the arrow is hidden, since a layout gives hidden widgets no
    // space.
    row->setMinimumHeight(40);
    layout->addWidget(backArrowButton(page, row), 0, Qt::AlignLeft);
    layout->addStretch(1);
    return row;
}

bool isIssuerAdded(const QString &issuer)
{
    // The comparison is case-sensitive: "manual" counts as no issuer, "Manual" as one.
    return !issuer.isEmpty() && issuer != QLatin1String("manual");
}

int dynamicWidthValue(int windowWidth)
{
    switch (widthClassOf(windowWidth)) {
    case WidthClass::Desktop:
        return 600;
    case WidthClass::Tablet:
        return 500;
    case WidthClass::Phone:
        break;
    }
    // A phone has no fixed content width and uses the whole window.
    return windowWidth;
}

int dynamicWidthValue(const QWidget *context)
{
    return dynamicWidthValue(context->window()->width());
}

} // namespace pendrel::app
