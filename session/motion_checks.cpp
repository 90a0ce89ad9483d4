#include "session/motion_checks.h"

#include <cmath>

#include "velno/driver.h"

namespace velno {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A rounding step: ranges and rates cross the interface as doubles a host
// may have computed (15.041 arcsec/s in degrees, say).
constexpr double kRelativeTolerance = 1e-9;

}  // namespace

bool IsAxis(int axis) {
    return axis == VELNO_AXIS_PRIMARY || axis == VELNO_AXIS_SECONDARY;
}

bool IsGuideDirection(int direction) {
    return direction >= VELNO_GUIDE_NORTH && direction <= VELNO_GUIDE_WEST;
}

bool IsTrackingRate(int rate) {
    return rate >= VELNO_TRACK_SIDEREAL && rate <= VELNO_TRACK_KING;
}

bool IsPierSide(int side) {
    return side == VELNO_PIER_UNKNOWN || side == VELNO_PIER_EAST || side == VELNO_PIER_WEST;
}

bool IsGuideDuration(int milliseconds) {
    return milliseconds >= 0 && milliseconds <= VELNO_MAX_GUIDE_MS;
}

bool AreAxisRates(const double* ranges, int count) {
    if (count < 0 || count > VELNO_MAX_AXIS_RATES) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const double minimum = ranges[2 * i];
        const double maximum = ranges[2 * i + 1];
        if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum < 0.0 ||
            maximum < minimum || maximum <= 0.0) {
            return false;
        }
    }
    return true;
}

bool RateIsInRanges(double degreesPerSecond, const double* ranges, int count) {
    if (!std::isfinite(degreesPerSecond)) {
        return false;
    }
    const double speed = std::fabs(degreesPerSecond);
    if (speed == 0.0) {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const double slack = ranges[2 * i + 1] * kRelativeTolerance;
        if (speed >= ranges[2 * i] - slack && speed <= ranges[2 * i + 1] + slack) {
            return true;
        }
    }
    return false;
}

bool IsSite(double latitude, double longitude, int utcOffsetMinutes) {
    return std::isfinite(latitude) && std::isfinite(longitude) &&
           std::fabs(latitude) <= kPi / 2 + 1e-9 && std::fabs(longitude) <= 2 * kPi + 1e-9 &&
           utcOffsetMinutes >= -24 * 60 && utcOffsetMinutes <= 24 * 60;
}

bool IsUtcSeconds(double utcSeconds) {
    return std::isfinite(utcSeconds) && utcSeconds > 0.0;
}

}  // namespace velno
