#include "store/ChangeNotices.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pendrel {

Subscription::Subscription(Subscription &&other) noexcept
    : _channel(std::move(other._channel)), _id(std::exchange(other._id, 0))
{
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        _channel = std::move(other._channel);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

void Subscription::cancel()
{
    if (auto channel = _channel.lock())
        channel->unsubscribe(_id);
    _channel.reset();
    _id = 0;
}

Subscription NoticeChannel::subscribe(ChangeListener listener)
{
    if (!QCoreApplication::instance())
        throw StateError(
            QStringLiteral("Store changes can only be watched while the application runs."));
    const quint64 id = _nextId++;
    _listeners.emplace(id, std::move(listener));
    return Subscription(weak_from_this(), id);
}

void NoticeChannel::unsubscribe(quint64 id)
{
    _listeners.erase(id);
}

void NoticeChannel::queue(const BoxChange &change)
{
    auto *application = QCoreApplication::instance();
    if (_listeners.empty() || !application)
        return;
    for (const auto &[id, listener] : _listeners)
        _queued.emplace_back(id, change);
    if (_deliveryPosted)
        return;
    _deliveryPosted = true;
    QMetaObject::invokeMethod(
        application,
        [weak = weak_from_this()] {
            if (auto channel = weak.lock())
                channel->deliver();
        },
        Qt::QueuedConnection);
}

void NoticeChannel::deliver()
{
    // A listener may change the store: its notices then go into a fresh
    // queue with a delivery of their own, after these.
    _deliveryPosted = false;
    const auto batch = std::exchange(_queued, {});
    for (const auto &[id, change] : batch) {
        const auto found = _listeners.find(id);
        if (found == _listeners.end())
            continue;
        // A copy: the listener may cancel its own subscription while it runs.
        const ChangeListener listener = found->second;
        listener(change);
    }
}

} // namespace pendrel
