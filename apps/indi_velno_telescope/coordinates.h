// Units between INDI (hours, degrees, longitude 0..360 east) and the
// library's drivers (radians; longitude east positive, -pi..pi).
#pragma once

#include "base/angles.h"

namespace velno_indi {

using velno::DegreesToRadians;
using velno::HoursToRadians;
using velno::kPi;
using velno::RadiansToDegrees;
using velno::RadiansToHours;

/// RA in hours within [0, 24).
double NormalizedHours(double hours);
/// INDI's longitude (0..360, east positive) as the drivers take it: radians,
/// east positive, within (-pi, pi].
double DriverLongitude(double indiLongitudeDegrees);
/// A UTC offset in hours (local minus UTC) in whole minutes.
int OffsetMinutes(double offsetHours);

}  // namespace velno_indi
