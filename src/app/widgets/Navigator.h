#pragma once
// A stack of screens reached by route name. Every open makes a fresh screen
// from the route table; screens removed from the stack are destroyed. The
// screen on top fills the navigator; a newly shown screen rises and fades in.
// It is live and focused in its place from the start, under a picture of it
// that moves instead; a key or mouse press in the window ends the transition
// at once, so that keys reach the live screen in view (a press on the moving
// picture itself goes no further).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QVariantAnimation;

namespace pendrel::app {

class Navigator;
class ScreenSnapshot;

using PageFactory = std::function<QWidget *(Navigator &)>;
using RouteTable = std::map<QString, PageFactory>;

class Navigator : public QWidget {
    Q_OBJECT
public:
    Navigator(RouteTable routes, QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that shows the given widget, or nullptr.
    static Navigator *of(const QWidget *widget);

    // Each throws ArgumentError for a name that is not in the route table.
    void push(const QString &routeName);
    void replace(const QString &routeName);
    // Pushes the route, then removes the routes beneath it while keep() says
    // false for them, from the top down; a keep() that always says false
    // leaves the new route alone on the stack.
    void pushAndRemoveUntil(const QString &routeName,
                            const std::function<bool(const QString &)> &keep);
    void pop();
    bool canPop() const { return _stack.size() > 1; }

    QWidget *currentPage() const;
    QString currentRouteName() const;
    QStringList routeNames() const;

    // How long the rise-and-fade transition of a newly shown screen takes.
    static constexpr int transitionMilliseconds = 300;

Q_SIGNALS:
    void currentChanged(const QString &routeName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route {
        QString name;
        QPointer<QWidget> page;
    };

    QWidget *build(const QString &routeName);
    void showTop(bool animate);
    void startTransition(QWidget *page);
    void endTransition();
    void discard(Route &route);

    RouteTable _routes;
    std::vector<Route> _stack;
    QPointer<QVariantAnimation> _transition;
    QPointer<ScreenSnapshot> _snapshot;
    QMetaObject::Connection _pageGone;
};

} // namespace pendrel::app
