/*
 * Draws a floating round button that opens into a column of labelled actions above the
 * bottom-right corner. One animation value t, from 0 (closed) to 1 (open), drives everything:
 * _toggle flips _isOpen and aims the animation at the other end, and each value change calls
 * layoutFrame, which derives positions, opacities, stacking and the press mask from t and _isOpen.
 * updateTabStops keeps keyboard focus in step with the same flag. The factory at the end builds
 * the menu with four actions that push routes on the page's Navigator.
 */
#include "components/ActionFabComponent.h"

#include "components/RoundMenuButton.h"
#include "themes/AppTheme.h"
#include "widgets/Navigator.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVariantAnimation>

namespace pendrel::app {

namespace {

constexpr int entryLabelWidth = 180;
constexpr int entryLabelHeight = 45;
constexpr int entryButtonRadius = 25;
constexpr int entryGap = 5;
// Label, gap and button side by side: 180 + 5 + 50 = 235 pixels wide.
constexpr int entryWidth = entryLabelWidth + entryGap + 2 * entryButtonRadius;
constexpr int entryHeight = 2 * entryButtonRadius;

// Builds one row, label left and round button right, owned by parent. The index only goes into the
// object names and counts from 1.
QWidget *makeEntry(QWidget *parent, const ActionFabWidget &child, int index)
{
    auto *entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("fabEntry%1").arg(index));
    entry->setFixedSize(entryWidth, entryHeight);
    auto *layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(entryGap);

    auto *label = new QLabel(child.label, entry);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(entryLabelWidth, entryLabelHeight);
    // Only the round button reacts to a tap.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setObjectName(QStringLiteral("fabEntryLabel"));
    auto *button = new RoundMenuButton(child.icon, RoundMenuButton::Tone::Surface,
                                       2 * entryButtonRadius, entry);
    button->setObjectName(QStringLiteral("fabEntryButton%1").arg(index));
    button->setAccessibleName(child.label);
    // The action is copied into the connection, so it does not depend on child staying alive; an
    // empty action is ignored. The press does not call _toggle, so the menu itself stays open.
    QObject::connect(button, &QToolButton::clicked, entry, [action = child.onPressed] {
        if (action)
            action();
    });
    layout->addWidget(label);
    layout->addWidget(button);
    return entry;
}

// A widget holds one graphics effect at a time, so this cannot be combined with an opacity effect
// on the same widget.
void addShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    widget->setGraphicsEffect(shadow);
}

} // namespace

ActionFabComponent::ActionFabComponent(std::vector<ActionFabWidget> children, int distance,
                                       QWidget *parent)
    : QWidget(parent), _children(std::move(children)), _distance(distance)
{
    setObjectName(QStringLiteral("actionFab"));
    initState();
}

ActionFabComponent::~ActionFabComponent()
{
    // The animation is a child object, deleted only in the base destructor, after the vectors
    // layoutFrame reads are gone. Stopping it here keeps a late frame from touching them.
    _controller->stop();
}

void ActionFabComponent::initState()
{
    _isOpen = false;
    _controller = new QVariantAnimation(this);
    _controller->setDuration(durationMilliseconds);
    _controller->setStartValue(0.0);
    _controller->setEndValue(1.0);
    // Connected after the start and end values are set, because layoutFrame uses buttons that are
    // only built below.
    connect(_controller, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { layoutFrame(value.toDouble()); });

    // Bottom to top: the close button, the entries, the open button.
    _closeButton = _buildTapToCloseFab();
    _buildExpandingActionButtons();
    _openButton = _buildTapToOpenFab();
    // Tab order: the "+" button (while closed), else the close button, then
    // the entries as they stand on screen, the topmost first.
    QWidget::setTabOrder(_openButton, _closeButton);
    QWidget *previous = _closeButton;
    for (auto it = _entryButtons.rbegin(); it != _entryButtons.rend(); ++it) {
        QWidget::setTabOrder(previous, *it);
        previous = *it;
    }
    updateTabStops();
    layoutFrame(0.0);
}

RoundMenuButton *ActionFabComponent::_buildTapToCloseFab()
{
    auto *button =
        new RoundMenuButton(icon::close, RoundMenuButton::Tone::Surface, buttonSize, this);
    button->setObjectName(QStringLiteral("#closeMenu"));
    button->setAccessibleName(QStringLiteral("Close menu"));
    button->setToolTip(QStringLiteral("Close menu"));
    addShadow(button);
    connect(button, &QToolButton::clicked, this, &ActionFabComponent::_toggle);
    return button;
}

RoundMenuButton *ActionFabComponent::_buildTapToOpenFab()
{
    auto *button = new RoundMenuButton(icon::add, RoundMenuButton::Tone::Primary, buttonSize, this);
    button->setObjectName(QStringLiteral("#openMenu"));
    button->setAccessibleName(QStringLiteral("Open menu"));
    button->setToolTip(QStringLiteral("Open menu"));
    _openOpacity = new QGraphicsOpacityEffect(button);
    button->setGraphicsEffect(_openOpacity);
    connect(button, &QToolButton::clicked, this, &ActionFabComponent::_toggle);
    return button;
}

// Fills _entries, _entryButtons and _entryOpacity in the order of _children. layoutFrame uses one
// index for rows and opacities, so these must stay the same length and order.
void ActionFabComponent::_buildExpandingActionButtons()
{
    for (std::size_t i = 0; i < _children.size(); ++i) {
        QWidget *entry = makeEntry(this, _children[i], static_cast<int>(i) + 1);
        // Works because makeEntry puts exactly one RoundMenuButton in each row.
        _entryButtons.push_back(entry->findChild<RoundMenuButton *>());
        auto *opacity = new QGraphicsOpacityEffect(entry);
        entry->setGraphicsEffect(opacity);
        _entries.push_back(entry);
        _entryOpacity.push_back(opacity);
    }
}

void ActionFabComponent::_toggle()
{
    _isOpen = !_isOpen;
    _controller->stop();
    // Read before the start and end values are replaced, since the current value is computed from
    // them.
    const double from =
        _controller->currentValue().isValid() ? _controller->currentValue().toDouble() : 0.0;
    // Run from where the menu is now toward fully open or fully closed.
    _controller->setStartValue(from);
    _controller->setEndValue(_isOpen ? 1.0 : 0.0);
    // The time shrinks with the distance left: closing from 0.4 takes 40 % of the full duration.
    // The minimum of 1 ms avoids a zero-length run.
    _controller->setDuration(std::max(
        1, static_cast<int>(durationMilliseconds * std::abs((_isOpen ? 1.0 : 0.0) - from))));
    _controller->start();
    // Applies the new _isOpen at once, for the easing curve and for which button takes presses,
    // even if starting changes no value.
    layoutFrame(from);
    updateTabStops();
}

void ActionFabComponent::updateTabStops()
{
    // Focus moves only if it was already inside the menu; focus elsewhere in the window is left
    // alone. TabFocus lets the keyboard reach a button without a mouse press taking the focus.
    QWidget *focus = window()->focusWidget();
    const bool hadFocus = focus && isAncestorOf(focus);
    _openButton->setFocusPolicy(_isOpen ? Qt::NoFocus : Qt::TabFocus);
    _closeButton->setFocusPolicy(_isOpen ? Qt::TabFocus : Qt::NoFocus);
    for (QWidget *button : _entryButtons)
        button->setFocusPolicy(_isOpen ? Qt::TabFocus : Qt::NoFocus);
    // The button pressed to open or close the menu leaves the tab order;
    // the one in its place takes the focus.
    if (hadFocus)
        (_isOpen ? _closeButton : _openButton)->setFocus(Qt::OtherFocusReason);
}

void ActionFabComponent::layoutFrame(double t)
{
    // Bounce-in easing while opening, bounce-out while closing.
    const QEasingCurve curve(_isOpen ? QEasingCurve::InBounce : QEasingCurve::OutBounce);
    // The same t gives different places by direction: at 0.5 the progress is about 0.23 while
    // opening and 0.77 while closing.
    _progress = curve.valueForProgress(t);

    const int right = width() - edgeInset;
    const int bottom = height() - edgeInset;
    _closeButton->move(right - buttonSize, bottom - buttonSize);

    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const int step = static_cast<int>(i) + 1;
        // With a distance of 80, the second entry rises 80 pixels at half progress and 160 when
        // fully open.
        const int lift = static_cast<int>(std::lround(_progress * _distance * step));
        _entries[i]->move(right - entryWidth, bottom - lift - entryHeight);
        _entryOpacity[i]->setOpacity(std::clamp(_progress, 0.0, 1.0));
        _entries[i]->setVisible(_progress > 0.0);
        _entries[i]->raise();
    }

    // The open button shrinks to 70 % over the first half of the time and
    // fades out from the first quarter to the end.
    const double scaleT =
        QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t / 0.5, 0.0, 1.0));
    const double fadeT = QEasingCurve(QEasingCurve::InOutCubic)
                             .valueForProgress(std::clamp((t - 0.25) / 0.75, 0.0, 1.0));
    // At t = 0.25 the button has shrunk but is still opaque; from t = 0.5 it stays at 70 %, and at
    // t = 0.625 it is half faded. Moving it by half its current size keeps its centre fixed.
    const int size = static_cast<int>(std::lround(buttonSize * (1.0 - 0.3 * scaleT)));
    const int centreX = right - buttonSize / 2;
    const int centreY = bottom - buttonSize / 2;
    _openButton->setDiameter(size);
    _openButton->move(centreX - size / 2, centreY - size / 2);
    _openOpacity->setOpacity(1.0 - fadeT);
    _openButton->raise();
    // While open (or opening) the open button lets every press through to
    // the close button beneath it.
    _openButton->setAttribute(Qt::WA_TransparentForMouseEvents, _isOpen);

    // The area takes presses only where the menu draws something; elsewhere
    // they reach the screen beneath.
    QRegion shape(_closeButton->geometry());
    // Taken after the resize and move above, so the mask fits this frame. isVisibleTo also holds
    // before the menu is first shown, when isVisible would be false.
    shape += _openButton->geometry();
    for (QWidget *entry : _entries) {
        if (entry->isVisibleTo(this))
            shape += entry->geometry();
    }
    setMask(shape);
}

// Places are measured from the right and bottom edges, so the current frame is laid out again for
// the new size without disturbing a running animation.
void ActionFabComponent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFrame(_controller->currentValue().isValid() ? _controller->currentValue().toDouble()
                                                      : (_isOpen ? 1.0 : 0.0));
}

// The first action sits nearest the corner. Fully open, the fourth is lifted 4 × 80 = 320 pixels
// and its top is 370 above the bottom inset, so the widget must be given at least that height to
// show it.
ActionFabComponent *customFabWidget(QWidget *page)
{
    const auto pushRoute = [page](const QString &route) {
        return [page, route] {
            // The navigator is looked up at each press, not when the menu is built; without one
            // the press does nothing.
            if (Navigator *navigator = Navigator::of(page))
                navigator->push(route);
        };
    };
    return new ActionFabComponent(
        {
            {QStringLiteral("Enter a setup key"), icon::keyboard,
             pushRoute(QStringLiteral("/setup"))},
            {QStringLiteral("Import"), icon::input, pushRoute(QStringLiteral("/import"))},
            {QStringLiteral("Backup"), icon::cloudUpload, pushRoute(QStringLiteral("/backup"))},
            {QStringLiteral("Restore"), icon::cloudDownload, pushRoute(QStringLiteral("/restore"))},
        },
        80, page);
}

} // namespace pendrel::app
