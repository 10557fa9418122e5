// Calendar time in the user's time zone.
#pragma once
#include <cstdint>

namespace plat {

struct LocalTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// seconds since 1970 (UTC) as local time; false, with *out untouched, when the C
// library cannot convert it.
bool ToLocalTime(int64_t seconds, LocalTime* out);

}  // namespace plat
