// The computer's time zone on POSIX: tm_gmtoff of localtime_r.
#include <time.h>

#include "local_zone.h"

namespace velno::simulator {

int ComputerUtcOffsetMinutes() {
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace velno::simulator
