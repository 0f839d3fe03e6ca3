#pragma once
// The change notices of a store and the subscriptions to them. A change is
// queued when it is made and delivered later from the Qt event loop, in the
// order the changes were made, so a listener never runs inside a store
// operation. Notices go to the listeners subscribed when the change was made
// and still subscribed when it is delivered. Every change of one store
// operation is delivered in the same event-loop turn, so a batch listener
// gets a whole batch write in one call.

#include "collections/OTPCollection.h"

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace pendrel {

struct BoxChange {
    RecordKey key = 0;
    // The record now under the key; null when the key was removed.
    OTPCollectionPtr value;
};

// Called once per change.
using ChangeListener = std::function<void(const BoxChange &)>;
// Called once per delivery with the changes queued for it since the last, in
// order; a key may appear more than once.
using ChangeBatchListener = std::function<void(std::span<const BoxChange>)>;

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
    Subscription subscribe(ChangeBatchListener listener);
    void unsubscribe(quint64 id);

    // Queues the change for every present listener; delivery is posted to the
    // event loop. Listeners must not throw.
    void queue(const BoxChange &change);

private:
    struct Listener {
        std::variant<ChangeListener, ChangeBatchListener> call;
        // The first change in the queue made while the listener was subscribed.
        std::size_t firstQueued = 0;
    };

    Subscription add(std::variant<ChangeListener, ChangeBatchListener> listener);
    void deliver();
    void deliverEach(quint64 id, const ChangeListener &listener,
                     std::span<const BoxChange> changes) const;

    std::map<quint64, Listener> _listeners;
    quint64 _nextId = 1;
    // One copy of each change, shared by all listeners.
    std::vector<BoxChange> _queued;
    bool _deliveryPosted = false;
};

} // namespace pendrel
