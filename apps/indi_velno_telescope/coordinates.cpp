#include "coordinates.h"

#include <cmath>

namespace velno_indi {

double NormalizedHours(double hours) {
    return velno::Wrap(hours, 24.0);
}

double DriverLongitude(double indiLongitudeDegrees) {
    double east = std::fmod(indiLongitudeDegrees, 360.0);
    if (east > 180.0) {
        east -= 360.0;
    } else if (east <= -180.0) {
        east += 360.0;
    }
    return DegreesToRadians(east);
}

int OffsetMinutes(double offsetHours) {
    return static_cast<int>(std::lround(offsetHours * 60.0));
}

}  // namespace velno_indi
