// Helpers shared by the simulator tests: instants given as calendar dates.
#pragma once

#include "sim/civil_time.h"

namespace velno::sim::test {

/// POSIX seconds of a UTC date and time.
inline double Utc(int year, int month, int day, int hour, int minute, double second) {
    return SecondsFromCivil(CivilTime{year, month, day, hour, minute, second});
}

}  // namespace velno::sim::test
