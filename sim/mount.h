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

#include <optional>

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

/// The mount's two axes: right ascension and declination.
enum class Axis { kRightAscension, kDeclination };

/// Where a guide pulse moves the telescope: north increases the
/// declination, east the right ascension.
enum class GuideDirection { kNorth, kSouth, kEast, kWest };

/// The answer to a manual move, a guide pulse or a search for home.
enum class MotionResult {
    kStarted,  ///< it runs (or, for a rate of 0, the axis stopped)
    kSlewing,  ///< refused: a goto (or the way home) is under way
    kParked,   ///< refused: the mount is parked or on its way there
    kInvalid,  ///< refused: not a number, beyond the slew rate, no duration
    kMoving,   ///< refused: a guide pulse on an axis moved by hand
};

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

    /// Moves `axis` at `degreesPerSecond` on top of the tracking (positive:
    /// increasing right ascension or declination), until it is told 0 or
    /// stopped. The declination stops at a pole. Rates beyond the slew rate
    /// are refused. A move replaces a pulse on the same axis.
    MotionResult MoveAxis(Axis axis, double degreesPerSecond);
    /// The rate an axis moves at by hand, degrees per second; 0 at rest.
    double AxisRate(Axis axis) const;
    /// An axis moves by hand.
    bool IsMoving() const;
    /// A pulse in `direction` at that axis's guide rate for `seconds`.
    MotionResult PulseGuide(GuideDirection direction, double seconds);
    /// A pulse at a rate of its own (signed as MoveAxis), up to the
    /// sidereal rate; a new pulse on an axis replaces the one running.
    MotionResult Guide(Axis axis, double degreesPerSecond, double seconds);
    bool IsPulseGuiding() const;
    bool IsPulseGuiding(Axis axis) const;
    /// The guide rate of an axis, degrees per second: half the sidereal
    /// rate until set. False (nothing changed) outside 0..the sidereal rate.
    double GuideRate(Axis axis) const;
    bool SetGuideRate(Axis axis, double degreesPerSecond);
    /// The speed of each axis during a goto, degrees per second.
    double SlewRateDegreesPerSecond() const { return settings_.slewRateDegreesPerSecond; }
    /// The sky's turn, degrees per second of UTC.
    static double SiderealDegreesPerSecond();

    /// Slews to the home position (the celestial pole with the hour angle
    /// 0, where the mount's axis positions are known); tracking is kept.
    MotionResult FindHome();
    /// Arrived home, and nothing has moved the mount since.
    bool AtHome() const;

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
    /// Motion by hand and by guide pulses refused, and why (nullopt: free).
    std::optional<MotionResult> RefusesMotion() const;
    /// The pole of the site's hemisphere at the meridian: park and home.
    Equatorial PolePosition() const;
    /// Radians an axis has moved by hand and by pulses from the resting
    /// point until `clockTime`.
    double AxisTravel(Axis axis, double clockTime) const;
    /// Makes `position` the resting point at clock time `now`; a pulse
    /// under way goes on from there, one that has ended is forgotten.
    void RestAt(const Equatorial& position, double now);
    void StopAxes();

    // An axis's motion besides gotos and tracking, in radians per CLOCK
    // second (the time scale applied) from the resting point's time on.
    struct AxisMotion {
        double moveRate = 0;
        double guideRate = 0;
        double guideStart = 0;  // clock time, never before the resting point
        double guideEnd = 0;
    };
    AxisMotion& Motion(Axis axis) { return axes_[static_cast<int>(axis)]; }
    const AxisMotion& Motion(Axis axis) const { return axes_[static_cast<int>(axis)]; }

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
    AxisMotion axes_[2];
    /// Guide rates, radians per second of sky time (unscaled).
    double guideRates_[2];
    bool homing_ = false;  // on the way home or there, until the next motion
};

}  // namespace velno::sim
