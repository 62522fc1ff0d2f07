/*
 * Moves the UTC instant forward 5 h 30 min, keeping the UTC flag.
 */
#include "ist.h"

QDateTime ist(const QDateTime& time)
{
    constexpr int offsetSeconds = 5 * 3600 + 30 * 60;
    return time.toUTC().addSecs(offsetSeconds);
}
