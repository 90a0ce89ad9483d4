// The one factor between the host's radians and the degrees drivers get.
#pragma once

namespace velno {

// The factor the library has always used, three units in the last place
// below the double nearest to 180/pi; drivers are tuned to it.
constexpr double kRadiansToDegrees = 57.2957795130823;

}  // namespace velno
