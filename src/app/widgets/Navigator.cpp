#include "widgets/Navigator.h"

#include "common/Errors.h"
#include "widgets/ScreenSnapshot.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace pendrel::app {

namespace {

// What shows through where a screen paints nothing: the background of the
// nearest widget that fills one, the window's at the latest.
QColor backdropOf(const QWidget *widget)
{
    while (!widget->isWindow() && !widget->autoFillBackground())
        widget = widget->parentWidget();
    return widget->palette().color(widget->backgroundRole());
}

} // namespace

Navigator::Navigator(RouteTable routes, QWidget *parent)
    : QWidget(parent), _routes(std::move(routes))
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator()
{
    // Before the screens go, which would end it with the navigator half gone.
    endTransition();
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

QWidget *Navigator::build(const QString &routeName)
{
    const auto it = _routes.find(routeName);
    if (it == _routes.end())
        throw ArgumentError(QStringLiteral("There is no screen named \"%1\".").arg(routeName));
    QWidget *page = it->second(*this);
    page->setParent(this);
    page->setProperty("routeName", routeName);
    page->setGeometry(rect());
    return page;
}

void Navigator::push(const QString &routeName)
{
    QWidget *page = build(routeName);
    _stack.push_back({routeName, page});
    showTop(true);
}

void Navigator::replace(const QString &routeName)
{
    QWidget *page = build(routeName);
    if (!_stack.empty()) {
        discard(_stack.back());
        _stack.pop_back();
    }
    _stack.push_back({routeName, page});
    showTop(true);
}

void Navigator::pushAndRemoveUntil(const QString &routeName,
                                   const std::function<bool(const QString &)> &keep)
{
    QWidget *page = build(routeName);
    while (!_stack.empty() && !keep(_stack.back().name)) {
        discard(_stack.back());
        _stack.pop_back();
    }
    _stack.push_back({routeName, page});
    showTop(true);
}

void Navigator::pop()
{
    if (_stack.empty())
        return;
    discard(_stack.back());
    _stack.pop_back();
    showTop(false);
}

QWidget *Navigator::currentPage() const
{
    return _stack.empty() ? nullptr : _stack.back().page.data();
}

QString Navigator::currentRouteName() const
{
    return _stack.empty() ? QString() : _stack.back().name;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const auto &route : _stack)
        names << route.name;
    return names;
}

void Navigator::discard(Route &route)
{
    if (route.page) {
        route.page->hide();
        route.page->deleteLater();
    }
}

void Navigator::showTop(bool animate)
{
    endTransition();
    // Only the top screen is visible and takes input.
    for (std::size_t i = 0; i < _stack.size(); ++i) {
        QWidget *screen = _stack[i].page;
        if (!screen)
            continue;
        screen->setGeometry(rect());
        if (i + 1 < _stack.size())
            screen->hide();
    }
    QPointer<QWidget> page = currentPage();
    if (!page)
        return;
    page->show();
    page->raise();
    // Keyboard input (and the window's shortcuts) need a focus inside the
    // screen on show. A screen shown again gives it back to the control that
    // had it; one that did not pick a field takes it itself.
    const QWidget *focus = window()->focusWidget();
    if (!focus || (focus != page && !page->isAncestorOf(focus))) {
        QWidget *last = page->focusWidget();
        const bool usable = last && last->isVisible() && last->isEnabled();
        (usable ? last : page.data())->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT currentChanged(currentRouteName());
    // A receiver of the signal may have opened another screen meanwhile.
    if (animate && isVisible() && page && page == currentPage())
        startTransition(page);
}

void Navigator::startTransition(QWidget *page)
{
    // The screen rises from a quarter of the height below and fades in. It
    // sits live in its place meanwhile, under a picture of it that moves
    // instead: blending one picture per frame costs a fraction of repainting
    // the screen through an opacity effect. The first frame is the bare
    // backdrop, so the picture is taken for the next one; what changes on
    // the screen after that shows when the picture goes.
    auto *snapshot = new ScreenSnapshot(backdropOf(this), this);
    snapshot->setGeometry(rect());
    snapshot->show();
    snapshot->raise();
    _snapshot = snapshot;

    auto *animation = new QVariantAnimation(this);
    animation->setDuration(transitionMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Both stay valid while the animation runs: the end of the transition
    // stops it, and a screen destroyed meanwhile ends the transition.
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, page, snapshot](const QVariant &value) {
                const double t = value.toDouble();
                if (t > 0.0 && !snapshot->hasPicture())
                    snapshot->takePicture(page);
                snapshot->setFrame(static_cast<int>((1.0 - t) * height() / 4), t);
            });
    connect(animation, &QVariantAnimation::finished, this, &Navigator::endTransition);
    _pageGone = connect(page, &QObject::destroyed, this, &Navigator::endTransition);
    _transition = animation;
    QCoreApplication::instance()->installEventFilter(this);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::endTransition()
{
    QCoreApplication::instance()->removeEventFilter(this);
    disconnect(_pageGone);
    if (_transition) {
        _transition->disconnect(this);
        _transition->stop();
        _transition = nullptr;
    }
    if (_snapshot) {
        // Deleted later, as the press that ends a transition may be on its
        // way to the picture.
        _snapshot->hide();
        _snapshot->deleteLater();
        _snapshot = nullptr;
    }
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != window())
        return QWidget::eventFilter(watched, event);
    // Input ends the transition before it is handled, so that a key reaches
    // the focused control with the live screen in view. A press on the
    // picture is dropped: the control it was aimed at is drawn away from
    // its place, and the live control under the pointer is another one.
    const bool onPicture = watched == _snapshot;
    endTransition();
    return onPicture;
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A picture of the old size would be drawn wrong: the screen shows live.
    endTransition();
    if (QWidget *page = currentPage())
        page->setGeometry(rect());
}

} // namespace pendrel::app
