// Axis angles to places of date and back.
#include "skywatcher/sky_model.h"

#include <algorithm>
#include <cmath>

#include "astro/sidereal.h"
#include "base/angles.h"

namespace velno::skywatcher {
namespace {

using velno::DegreesToRadians;
using velno::RadiansToDegrees;
using velno::WrapDegrees180;
using velno::WrapDegrees360;

}  // namespace

double LocalSiderealDegrees(const SiteDegrees& site, double utcSeconds) {
    return WrapDegrees360(RadiansToDegrees(astro::GreenwichApparentSiderealTime(utcSeconds)) +
                          site.longitude);
}

// The spherical triangle of pole, zenith and object, as in any textbook;
// azimuth from north through east.
Horizontal HorizontalOf(const Place& place, const SiteDegrees& site, double utcSeconds) {
    const double hourAngle =
        DegreesToRadians(LocalSiderealDegrees(site, utcSeconds) - place.raDegrees);
    const double dec = DegreesToRadians(place.decDegrees);
    const double lat = DegreesToRadians(site.latitude);
    const double sinAlt =
        std::sin(dec) * std::sin(lat) + std::cos(dec) * std::cos(lat) * std::cos(hourAngle);
    const double y = -std::cos(dec) * std::sin(hourAngle);
    const double x =
        std::sin(dec) * std::cos(lat) - std::cos(dec) * std::sin(lat) * std::cos(hourAngle);
    return {RadiansToDegrees(std::asin(std::clamp(sinAlt, -1.0, 1.0))),
            WrapDegrees360(RadiansToDegrees(std::atan2(y, x)))};
}

Place PlaceOf(const Horizontal& horizontal, const SiteDegrees& site, double utcSeconds) {
    const double alt = DegreesToRadians(horizontal.altDegrees);
    const double az = DegreesToRadians(horizontal.azDegrees);
    const double lat = DegreesToRadians(site.latitude);
    const double sinDec =
        std::sin(alt) * std::sin(lat) + std::cos(alt) * std::cos(lat) * std::cos(az);
    const double y = -std::cos(alt) * std::sin(az);
    const double x = std::sin(alt) * std::cos(lat) - std::cos(alt) * std::sin(lat) * std::cos(az);
    const double hourAngle = RadiansToDegrees(std::atan2(y, x));
    return {WrapDegrees360(LocalSiderealDegrees(site, utcSeconds) - hourAngle),
            RadiansToDegrees(std::asin(std::clamp(sinDec, -1.0, 1.0)))};
}

// From home (counterweight down, at the pole) the declination axis turns the
// telescope off the pole: forward towards the east of the meridian, backward
// towards the west; the polar axis then turns that whole circle.
void EquatorialGeometry::HourAngleOf(const AxisAngles& axes, double& hourAngle, double& dec) const {
    const double second = WrapDegrees180(axes.second);
    dec = sign_ * (90.0 - std::fabs(second));
    const double offPole = second >= 0 ? -90.0 : 90.0;
    hourAngle = WrapDegrees180(sign_ * axes.first + offPole);
}

AxisAngles EquatorialGeometry::AxesFor(double hourAngle, double dec, PointingSide side) const {
    const double fromPole = 90.0 - sign_ * dec;
    if (side == PointingSide::kEast) {
        return {WrapDegrees180(sign_ * (hourAngle + 90.0)), fromPole};
    }
    return {WrapDegrees180(sign_ * (hourAngle - 90.0)), -fromPole};
}

PointingSide EquatorialGeometry::SideFor(double hourAngle) {
    return WrapDegrees180(hourAngle) < 0 ? PointingSide::kEast : PointingSide::kWest;
}

AxisAngles AxesForHorizontal(const Horizontal& horizontal) {
    return {WrapDegrees180(horizontal.azDegrees), horizontal.altDegrees};
}

Horizontal HorizontalOfAxes(const AxisAngles& axes) {
    return {std::clamp(axes.second, -90.0, 90.0), WrapDegrees360(axes.first)};
}

}  // namespace velno::skywatcher
