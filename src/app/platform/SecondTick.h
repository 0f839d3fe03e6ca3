#pragma once
// One tick at each turn of the wall clock's second, shared by every live code
// card: twenty cards on show wake the app once a second, not twenty times at
// scattered moments, and their countdowns step together with the clock that
// the codes themselves follow. A wait is one-shot: its callback runs at the
// next tick, and a caller that wants the tick after asks again. The timer runs
// only while somebody waits.

#include "platform/Services.h"

#include <functional>
#include <map>
#include <memory>

namespace pendrel::app {

class SecondTick {
public:
    explicit SecondTick(TimerService &timers);
    ~SecondTick();
    SecondTick(const SecondTick &) = delete;
    SecondTick &operator=(const SecondTick &) = delete;

    // Runs callback once at the next turn of the second, unless the returned
    // handle is destroyed first. Callbacks of one tick run in the order their
    // waits began; a wait begun during a tick is for the next one. The handle
    // may outlive the tick.
    [[nodiscard]] std::unique_ptr<TimerHandle> nextTick(std::function<void()> callback);

    int waiting() const;

private:
    class State;
    class Wait;
    std::shared_ptr<State> _state;
};

} // namespace pendrel::app
