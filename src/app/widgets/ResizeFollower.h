#pragma once
// Lets code adapt to the size of a widget it does not own (a screen to its
// window's width, an overlay to its window): the callback runs with the
// widget's size at once and again after each resize, for as long as the
// owner lives.

#include <QObject>
#include <QSize>
#include <functional>

class QWidget;

namespace pendrel::app {

class ResizeFollower : public QObject {
public:
    using Callback = std::function<void(QSize size)>;

    // The follower belongs to `owner` and stops when the owner is destroyed.
    static void follow(QWidget *watched, QObject *owner, Callback onResize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ResizeFollower(QWidget *watched, QObject *owner, Callback onResize);

    QWidget *_watched;
    Callback _onResize;
};

} // namespace pendrel::app
