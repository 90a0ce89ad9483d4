// The system clock of the simulated mount.
#include "sim/clock.h"

#include <chrono>

namespace velno::sim {

double SystemClock::NowUtc() const {
    using namespace std::chrono;
    // system_clock counts POSIX time on every platform we build for (C++20
    // makes it official); the microseconds keep the double exact.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
}

}  // namespace velno::sim
