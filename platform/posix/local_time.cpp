/*
 * Turns seconds since the epoch into local calendar fields, failing if time_t cannot hold the
 * value or the system cannot convert it.
 */
#include "platform/local_time.h"

#include <time.h>

namespace plat {

bool ToLocalTime(int64_t seconds, LocalTime* out) {
    const time_t t = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(t) != seconds) return false;
    struct tm parts {};
    if (!localtime_r(&t, &parts)) return false;
    out->year = parts.tm_year + 1900;
    out->month = parts.tm_mon + 1;
    out->day = parts.tm_mday;
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    return true;
}

}  // namespace plat
