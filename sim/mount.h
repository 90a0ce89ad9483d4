// The simulated mount: a German equatorial mount whose position slews at a
// finite rate and tracks at a chosen rate, that parks, with a site and a
// clock of its own.
//
// Positions are functions of time: a slew in progress moves with the clock,
// whether anybody asks for the position or not. Sidereal tracking is
// perfect, so the right ascension stays fixed while altitude and azimuth
// change; with tracking off the axes stand still and the sky drifts by (the
// hour angle stays fixed). A slew itself ignores the tracking rate: the drift
// starts when it arrives.
//
// Not thread-safe: one owner calls it from one thread.
#pragma once

#include "sim/astro.h"
#include "sim/clock.h"

namespace velno::sim {

struct MountSettings {
    /// Speed of each axis during a slew, degrees per second. Both axes move
    /// at once, so a slew lasts as long as its longer leg.
    double slewRateDegreesPerSecond = 4.0;
    /// How many times faster than real time the mount's own motion runs:
    /// slews, parks and the tracking drift. The mount's clock and the sky
    /// keep real time, so a test can watch a long slew in a fraction of its
    /// length. 1 (real time) unless a test asks for more.
    double timeScale = 1.0;
    /// Lowest altitude a goto may aim at, radians.
    double horizonAltitude = 0.0;
    /// Greenwich Observatory until a client sets a site.
    Site site{Radians(51.4769), Radians(-0.0005)};
    /// Local time's offset from UTC, minutes, east positive.
    int utcOffsetMinutes = 0;
};

enum class GotoResult {
    kStarted,       ///< the slew runs
    kBelowHorizon,  ///< refused: the target is under the horizon now
    kInvalid,       ///< refused: not a position (declination beyond a pole, NaN)
    kParked,        ///< refused: the mount is parked or on its way there
};

/// How fast the right-ascension axis turns when no slew runs.
enum class TrackingRate {
    kOff,       ///< the axes stand still
    kSidereal,  ///< follows the stars
    kLunar,     ///< follows the Moon's mean motion
    kSolar,     ///< follows the Sun's mean motion
};

/// The side of the meridian the telescope points at. A German equatorial
/// mount chooses it at each goto (or sync) from the target's hour angle and
/// keeps it while tracking carries the tube across the meridian.
enum class PointingSide { kEast, kWest };

enum class ParkState {
    kUnparked,
    kParking,  ///< slewing to the park position
    kParked,   ///< at the park position with tracking off; gotos refused
};

class Mount {
  public:
    /// Powers up pointing at the zenith with the mount's time equal to the
    /// clock's. `clock` must outlive the mount.
    explicit Mount(const Clock& clock, const MountSettings& settings = MountSettings());

    /// The mount's own UTC: the clock plus the offset the client set.
    double Now() const;
    /// Sets the mount's UTC; slews in progress keep their real-time pace.
    void SetNow(double utc);
    int UtcOffsetMinutes() const { return utcOffsetMinutes_; }
    void SetUtcOffsetMinutes(int minutes) { utcOffsetMinutes_ = minutes; }
    /// The mount's local time, as POSIX-style seconds in the local zone.
    double LocalNow() const { return Now() + utcOffsetMinutes_ * 60.0; }

    const Site& GetSite() const { return site_; }
    /// False (nothing changed) for a latitude beyond a pole or a value that
    /// is not a number; the longitude is brought into [-pi, pi).
    bool SetSite(const Site& site);

    Equatorial Position() const;
    Horizontal AltAz() const;
    double LocalSiderealTime() const;

    /// Starts a slew to `target` unless the target is refused.
    GotoResult Goto(const Equatorial& target);
    /// Starts a slew that arrives at the altitude and azimuth `target`: the
    /// right ascension aimed at is the one under that point at arrival, as a
    /// hand controller moves its axes to an axis position.
    GotoResult GotoHorizontal(const Horizontal& target);
    bool IsSlewing() const;
    /// The position a slew heads for, or the position after the last one.
    const Equatorial& Target() const { return slewTo_; }
    /// Declares the mount to point at `position` (stops a slew). False for
    /// an invalid position or a parked mount.
    bool Sync(const Equatorial& position);
    /// Stops a slew where it is; a park under way is abandoned (the mount
    /// keeps its tracking). A parked mount stays parked.
    void Stop();

    /// The rate in force now: off while parked.
    TrackingRate Tracking() const;
    /// False (nothing changed) while the mount is parked or parking.
    bool SetTracking(TrackingRate rate);

    /// Slews to the park position (the celestial pole, counterweight down)
    /// and stops tracking on arrival. Nothing happens when already parked
    /// or parking.
    void Park();
    ParkState GetParkState() const;
    /// Leaves the park position's lock: gotos work again and tracking
    /// resumes at the rate set before parking. False unless parked.
    bool Unpark();

    PointingSide Side() const { return side_; }

    static bool IsValid(const Equatorial& position);
    /// A slew rate or time scale that is not a positive number falls back
    /// to the default.
    static MountSettings Checked(MountSettings settings);

  private:
    Equatorial PositionAtClock(double clockTime) const;
    /// Seconds of clock time the current slew takes from its start.
    double SlewDuration() const;
    double SlewSeconds(const Equatorial& from, const Equatorial& to) const;
    void StartSlew(const Equatorial& target);
    /// Makes the position at this moment the new resting point, so that a
    /// change of drift rate starts from here (only when no slew runs).
    void RestHere();
    /// Radians of right ascension per clock second at rest.
    double RestingDrift() const;
    /// Radians each axis turns per clock second during a slew.
    double SlewRadiansPerSecond() const;
    PointingSide SideOf(const Equatorial& position) const;

    const Clock& clock_;
    MountSettings settings_;
    Site site_;
    int utcOffsetMinutes_;
    double clockOffset_ = 0;  // mount UTC - clock
    // The slew: from slewFrom_ at clock time slewStart_ towards slewTo_.
    // When no slew runs the mount rests at slewTo_, drifting from the end
    // of the slew on at RestingDrift().
    Equatorial slewFrom_;
    Equatorial slewTo_;
    double slewStart_ = 0;
    TrackingRate tracking_ = TrackingRate::kSidereal;
    bool parkRequested_ = false;  // parking or parked
    PointingSide side_ = PointingSide::kWest;
};

}  // namespace velno::sim
