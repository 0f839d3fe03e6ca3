#include "widgets/Navigator.h"

#include "common/Errors.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace pendrel::app {

Navigator::Navigator(RouteTable routes, QWidget *parent)
    : QWidget(parent), _routes(std::move(routes))
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator() = default;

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
    if (_transition)
        _transition->stop();
    // Only the top screen is visible and takes input; a transition cut short
    // leaves no screen displaced or half transparent.
    for (std::size_t i = 0; i < _stack.size(); ++i) {
        QWidget *screen = _stack[i].page;
        if (!screen)
            continue;
        screen->setGraphicsEffect(nullptr);
        screen->setGeometry(rect());
        if (i + 1 < _stack.size())
            screen->hide();
    }
    QWidget *page = currentPage();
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
        (usable ? last : page)->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT currentChanged(currentRouteName());
    if (!animate || !isVisible())
        return;

    // The new screen rises from a quarter of the height below and fades in.
    auto *opacity = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(opacity);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(transitionMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(page);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, target, opacity](const QVariant &value) {
                if (!target)
                    return;
                const double t = value.toDouble();
                target->move(0, static_cast<int>((1.0 - t) * height() / 4));
                opacity->setOpacity(t);
            });
    connect(animation, &QVariantAnimation::finished, this, [this, target] {
        if (!target)
            return;
        target->move(0, 0);
        target->setGraphicsEffect(nullptr);
        target->setGeometry(rect());
    });
    _transition = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (QWidget *page = currentPage()) {
        if (!_transition)
            page->setGeometry(rect());
        else
            page->resize(size());
    }
}

} // namespace pendrel::app
