#pragma once
// An instant at microsecond precision, tagged as a UTC or a local-time value.
// The tag only says how the instant is meant to be shown; the count is always
// microseconds since 1970-01-01T00:00:00Z.

#include <QtGlobal>

namespace pendrel {

struct DateTime {
    qint64 microsSinceEpoch = 0;
    bool isUtc = false;

    static DateTime localFromMillis(qint64 millis);

    // Whole milliseconds since the epoch, truncated toward zero.
    qint64 millisSinceEpoch() const { return microsSinceEpoch / 1000; }

    friend bool operator==(const DateTime &, const DateTime &) = default;
};

} // namespace pendrel
