// The sky of a mount whose controller knows only motor steps: axis angles to
// places of date and back, for a German equatorial and an alt-azimuth mount.
//
// Both axes count from the home position, where the controller reads
// 0x800000 at power-on. Equatorial: the counterweight down and the telescope
// at the celestial pole. Alt-az: level, pointing north at the horizon.
// Angles here are degrees; a forward step turns an axis the positive way.
#pragma once

namespace velno::skywatcher {

enum class MountKind { kEquatorial, kAltAz };

/// Where a German mount's telescope points: east of the meridian (the
/// telescope on the west side of the pier) or west of it.
enum class PointingSide { kEast, kWest };

/// Mechanical angles of the two axes from home, degrees.
struct AxisAngles {
    double first = 0;   // RA (hour angle) or azimuth axis
    double second = 0;  // Dec or altitude axis
};

struct Place {
    double raDegrees = 0;   // [0, 360)
    double decDegrees = 0;  // [-90, 90]
};

struct Horizontal {
    double altDegrees = 0;
    double azDegrees = 0;  // from north through east, [0, 360)
};

struct SiteDegrees {
    double latitude = 0;   // north positive
    double longitude = 0;  // east positive
};

/// Local apparent sidereal time at `site`, degrees in [0, 360).
double LocalSiderealDegrees(const SiteDegrees& site, double utcSeconds);

Horizontal HorizontalOf(const Place& place, const SiteDegrees& site, double utcSeconds);
Place PlaceOf(const Horizontal& horizontal, const SiteDegrees& site, double utcSeconds);

/// A German mount. The hemisphere of the site decides which pole the polar
/// axis points at; tracking turns the first axis forward in the north and
/// backward in the south.
class EquatorialGeometry {
  public:
    explicit EquatorialGeometry(bool southern) : sign_(southern ? -1 : 1) {}

    /// Hour angle (degrees, (-180, 180]) and declination of the axes.
    void HourAngleOf(const AxisAngles& axes, double& hourAngle, double& dec) const;
    /// The axes that point at `hourAngle`, `dec` from `side`.
    AxisAngles AxesFor(double hourAngle, double dec, PointingSide side) const;
    /// The side a goto takes: the one that keeps the counterweight down.
    static PointingSide SideFor(double hourAngle);
    static PointingSide SideOf(const AxisAngles& axes) {
        return axes.second >= 0 ? PointingSide::kEast : PointingSide::kWest;
    }
    /// +1 when tracking turns the first axis forward, -1 backward.
    int TrackingSign() const { return sign_; }

  private:
    int sign_;
};

/// An alt-azimuth mount: the first axis is the azimuth, the second the
/// altitude.
AxisAngles AxesForHorizontal(const Horizontal& horizontal);
Horizontal HorizontalOfAxes(const AxisAngles& axes);

}  // namespace velno::skywatcher
