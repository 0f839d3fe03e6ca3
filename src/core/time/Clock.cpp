/*
 * Reads the system's wall clock and holds the one replaceable clock of the process.
 */
#include "time/Clock.h"

#include <chrono>

namespace pendrel {

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
std::shared_ptr<const Clock> &installedClock()
{
    static std::shared_ptr<const Clock> current = std::make_shared<SystemClock>();
    return current;
}
} // namespace

const Clock &clock()
{
    // The reference does not share ownership: setClock() may destroy the clock behind it, so fetch
    // it anew for each use.
    return *installedClock();
}

void setClock(std::shared_ptr<const Clock> clock)
{
    installedClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

} // namespace pendrel
