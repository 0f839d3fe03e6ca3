/*
 * Turns milliseconds into a local-tagged DateTime, refusing counts whose microseconds would
 * overflow qint64.
 */
#include "time/DateTime.h"

#include "common/Errors.h"

#include <limits>

namespace pendrel {

DateTime DateTime::localFromMillis(qint64 millis)
{
    // Dividing the maximum keeps the check itself from overflowing.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    if (millis > limit || millis < -limit)
        throw RangeError(QStringLiteral("The time %1 ms is out of range.").arg(millis));
    return DateTime{millis * 1000, false};
}

} // namespace pendrel
