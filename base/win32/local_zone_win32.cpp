// The computer's zone on Windows: the C library's local reading of the
// moment, compared with the moment itself (the C library has no tm_gmtoff).
#include <ctime>

#include "base/civil_time.h"

namespace velno {

int ComputerUtcOffsetMinutes(std::int64_t unixSeconds) {
    const std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_s(&local, &when) != 0) {
        return 0;
    }
    CivilTime reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec;
    return static_cast<int>((UnixSecondsOf(reading) - unixSeconds) / 60);
}

}  // namespace velno
