// Calendar arithmetic on day numbers, through ERFA's Gregorian calendar
// (the drivers keep their own, so a calendar fault cannot hide from the
// end-to-end tests by sitting on both sides of the line).
#include "sim/civil_time.h"

#include <cmath>

#include <erfa.h>
#include <erfam.h>

namespace velno::sim {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// The Modified Julian Date of 1970-01-01.
constexpr double kMjdOfEpoch = 40587.0;

}  // namespace

double SecondsFromCivil(const CivilTime& time) {
    double mjdZero = 0.0;
    double mjd = 0.0;
    eraCal2jd(time.year, time.month, time.day, &mjdZero, &mjd);
    return (mjd - kMjdOfEpoch) * kSecondsPerDay + time.hour * 3600.0 + time.minute * 60.0 +
           time.second;
}

CivilTime CivilFromSeconds(double seconds) {
    const double days = std::floor(seconds / kSecondsPerDay);
    double rest = seconds - days * kSecondsPerDay;
    CivilTime time;
    double dayFraction = 0.0;
    eraJd2cal(ERFA_DJM0, kMjdOfEpoch + days, &time.year, &time.month, &time.day, &dayFraction);
    time.hour = static_cast<int>(rest / 3600.0);
    rest -= time.hour * 3600.0;
    time.minute = static_cast<int>(rest / 60.0);
    time.second = rest - time.minute * 60.0;
    return time;
}

bool IsValidCivil(const CivilTime& time) {
    double mjdZero = 0.0;
    double mjd = 0.0;
    if (eraCal2jd(time.year, time.month, time.day, &mjdZero, &mjd) != 0) {
        return false;
    }
    return time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
           time.second >= 0 && time.second < 60;
}

}  // namespace velno::sim
