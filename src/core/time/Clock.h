#pragma once
// The wall clock as a replaceable service, so that code and tests agree on
// "now" without sleeping. The process uses SystemClock unless a test (or the
// app) installs another one with setClock.

#include "time/DateTime.h"

#include <memory>

namespace pendrel {

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMicros() const = 0;

    qint64 nowMillis() const { return nowMicros() / 1000; }
    DateTime nowLocal() const { return DateTime{nowMicros(), false}; }
};

class SystemClock final : public Clock {
public:
    qint64 nowMicros() const override;
};

// A clock that stands still until told to move; for tests and tools.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 micros = 0) : _micros(micros) {}

    qint64 nowMicros() const override { return _micros; }

    void setMicros(qint64 micros) { _micros = micros; }
    void setMillis(qint64 millis) { _micros = millis * 1000; }

private:
    qint64 _micros;
};

// The process-wide clock. Never null.
const Clock &clock();

// Installs a clock for the process; nullptr restores the system clock.
void setClock(std::shared_ptr<const Clock> clock);

} // namespace pendrel
