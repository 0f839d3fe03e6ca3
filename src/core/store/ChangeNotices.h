#pragma once
// The change notices of a store and the subscriptions to them. A change is
// queued when it is made and delivered later from the Qt event loop, in the
// order the changes were made, so a listener never runs inside a store
// operation. Notices go to the listeners subscribed when the change was made
// and still subscribed when it is delivered.

#include "collections/OTPCollection.h"

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pendrel {

struct BoxChange {
    RecordKey key = 0;
    // The record now under the key; null when the key was removed.
    OTPCollectionPtr value;
};

using ChangeListener = std::function<void(const BoxChange &)>;

class NoticeChannel;

// Ends its subscription when destroyed or cancelled. Safe to outlive the store.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<NoticeChannel> channel, quint64 id)
        : _channel(std::move(channel)), _id(id)
    {
    }
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel();

private:
    std::weak_ptr<NoticeChannel> _channel;
    quint64 _id = 0;
};

class NoticeChannel : public std::enable_shared_from_this<NoticeChannel> {
public:
    // Throws StateError without a QCoreApplication: notices need its event loop.
    Subscription subscribe(ChangeListener listener);
    void unsubscribe(quint64 id);

    // Queues the change for every present listener; delivery is posted to the
    // event loop. Listeners must not throw.
    void queue(const BoxChange &change);

private:
    void deliver();

    std::map<quint64, ChangeListener> _listeners;
    quint64 _nextId = 1;
    std::vector<std::pair<quint64, BoxChange>> _queued;
    bool _deliveryPosted = false;
};

} // namespace pendrel
