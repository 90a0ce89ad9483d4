// The computer's zone on POSIX: tm_gmtoff of localtime_r.
#include <ctime>

#include "base/civil_time.h"

namespace velno {

int ComputerUtcOffsetMinutes(std::int64_t unixSeconds) {
    const std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace velno
