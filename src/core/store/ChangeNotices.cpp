/*
 * Collects store changes in one queue and hands them to listeners from a call posted to the Qt
 * event loop. The first queued change posts that call, and later ones join the same batch until it
 * runs. Each listener remembers where in the queue its share begins, so a late subscriber does not
 * hear of earlier changes. Subscriptions and the posted call hold the channel weakly, so neither
 * keeps it alive.
 */
#include "store/ChangeNotices.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pendrel {

// The source is left with an empty channel and id 0, so its destructor does not end the
// subscription that moved here.
Subscription::Subscription(Subscription &&other) noexcept
    : _channel(std::move(other._channel)), _id(std::exchange(other._id, 0))
{
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far; overwriting it would leave its listener registered
        // with nothing to cancel it.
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
    return add(std::move(listener));
}

Subscription NoticeChannel::subscribe(ChangeBatchListener listener)
{
    return add(std::move(listener));
}

Subscription NoticeChannel::add(std::variant<ChangeListener, ChangeBatchListener> listener)
{
    if (!QCoreApplication::instance())
        throw StateError(
            QStringLiteral("Store changes can only be watched while the application runs."));
    const quint64 id = _nextId++;
    // With three changes already waiting, the listener starts at index 3 and gets only those
    // queued from now on.
    _listeners.emplace(id, Listener{std::move(listener), _queued.size()});
    return Subscription(weak_from_this(), id);
}

void NoticeChannel::unsubscribe(quint64 id)
{
    _listeners.erase(id);
}

void NoticeChannel::queue(const BoxChange &change)
{
    auto *application = QCoreApplication::instance();
    // Without listeners nothing is stored, so a later subscriber cannot receive this change.
    if (_listeners.empty() || !application)
        return;
    _queued.push_back(change);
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
    const std::vector<BoxChange> batch = std::exchange(_queued, {});
    std::vector<std::pair<quint64, std::size_t>> recipients;
    for (auto &[id, listener] : _listeners) {
        // In a batch of five, a listener starting at 2 gets the last three; one starting at 5 gets
        // no call.
        if (listener.firstQueued < batch.size())
            recipients.emplace_back(id, listener.firstQueued);
        // The queue is empty again, so its next change belongs to every listener here. This is
        // done before any listener runs, as one may subscribe or queue more.
        listener.firstQueued = 0;
    }
    for (const auto &[id, first] : recipients) {
        // Looked up again by id because a listener called earlier in this loop may have cancelled
        // this one.
        const auto found = _listeners.find(id);
        if (found == _listeners.end())
            continue;
        const std::span<const BoxChange> changes = std::span(batch).subspan(first);
        // A copy: the listener may cancel its own subscription while it runs.
        const auto call = found->second.call;
        if (const auto *each = std::get_if<ChangeListener>(&call))
            deliverEach(id, *each, changes);
        else
            std::get<ChangeBatchListener>(call)(changes);
    }
}

void NoticeChannel::deliverEach(quint64 id, const ChangeListener &listener,
                                std::span<const BoxChange> changes) const
{
    for (const BoxChange &change : changes) {
        // A listener cancelled by its own or another's notice hears no more.
        if (!_listeners.count(id))
            return;
        listener(change);
    }
}

} // namespace pendrel
