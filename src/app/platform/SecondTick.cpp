#include "platform/SecondTick.h"

#include "time/Clock.h"

namespace pendrel::app {

namespace {
constexpr qint64 second = 1000;
// A timer may fire a little before the moment it was set for (Qt's coarse
// timers by up to 5%); a tick this close to its turn of the second belongs to
// it, so the next one is a whole second later, not a few milliseconds.
constexpr qint64 earlyFireAllowance = 250;

qint64 nextTurnAfter(qint64 millis)
{
    const qint64 whole = millis >= 0 ? millis / second : (millis - second + 1) / second;
    return (whole + 1) * second;
}
} // namespace

class SecondTick::State : public std::enable_shared_from_this<State> {
public:
    explicit State(TimerService &timers) : _timers(timers) {}

    quint64 add(std::function<void()> callback)
    {
        const quint64 id = _nextId++;
        _waiting.emplace(id, std::move(callback));
        if (!_timer)
            arm();
        return id;
    }

    void cancel(quint64 id)
    {
        _waiting.erase(id);
        if (_firing)
            _firing->erase(id);
        if (_waiting.empty())
            _timer.reset();
    }

    int waiting() const { return static_cast<int>(_waiting.size()); }

private:
    void arm()
    {
        const qint64 now = pendrel::clock().nowMillis();
        const qint64 early = _lastTurn - now;
        const qint64 from = early > 0 && early <= earlyFireAllowance ? _lastTurn : now;
        _lastTurn = nextTurnAfter(from);
        std::weak_ptr<State> self = weak_from_this();
        _timer = _timers.singleShot(int(_lastTurn - now), [self] {
            if (const auto state = self.lock())
                state->fire();
        });
    }

    void fire()
    {
        // The handle of the timer now firing goes; a wait begun by a callback
        // arms the next one.
        _timer.reset();
        std::map<quint64, std::function<void()>> due = std::exchange(_waiting, {});
        _firing = &due;
        // One at a time off the front: a callback may cancel the waits of
        // others (a card that goes takes its wait with it).
        const auto keepAlive = shared_from_this();
        while (!due.empty()) {
            auto node = due.extract(due.begin());
            node.mapped()();
        }
        _firing = nullptr;
    }

    TimerService &_timers;
    std::map<quint64, std::function<void()>> _waiting;
    std::map<quint64, std::function<void()>> *_firing = nullptr;
    std::unique_ptr<TimerHandle> _timer;
    qint64 _lastTurn = 0;
    quint64 _nextId = 0;
};

class SecondTick::Wait final : public TimerHandle {
public:
    Wait(std::weak_ptr<State> state, quint64 id) : _state(std::move(state)), _id(id) {}
    ~Wait() override
    {
        if (const auto state = _state.lock())
            state->cancel(_id);
    }

private:
    std::weak_ptr<State> _state;
    quint64 _id;
};

SecondTick::SecondTick(TimerService &timers) : _state(std::make_shared<State>(timers)) {}

SecondTick::~SecondTick() = default;

std::unique_ptr<TimerHandle> SecondTick::nextTick(std::function<void()> callback)
{
    const quint64 id = _state->add(std::move(callback));
    return std::make_unique<Wait>(_state, id);
}

int SecondTick::waiting() const
{
    return _state->waiting();
}

} // namespace pendrel::app
