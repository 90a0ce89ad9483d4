// telescopectl's names for the angles it reads, writes and converts: the
// typed forms (base/angle_text.h) and the units (base/angles.h) it shares
// with the drivers and the other programs.
#pragma once

#include "base/angle_text.h"
#include "base/angles.h"

namespace telescopectl {

using velno::DegreesToRadians;
using velno::FormatAzimuth;
using velno::FormatDeclination;
using velno::FormatDegrees;
using velno::FormatLatitude;
using velno::FormatLongitude;
using velno::FormatRightAscension;
using velno::FormatUtcOffset;
using velno::HoursToRadians;
using velno::kPi;
using velno::ParseDeclination;
using velno::ParseLatitude;
using velno::ParseLongitude;
using velno::ParseRightAscension;
using velno::ParseUtcOffset;
using velno::RadiansToDegrees;
using velno::RadiansToHours;
using velno::Reading;

}  // namespace telescopectl
