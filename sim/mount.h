// The simulated mount: a position that slews at a finite rate and tracks at
// the sidereal rate, a site, and a clock of its own.
//
// Positions are functions of time: a slew in progress moves with the clock,
// whether anybody asks for the position or not. Tracking is perfect, so the
// right ascension stays fixed while altitude and azimuth change.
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
    bool IsSlewing() const;
    /// The position a slew heads for, or the position after the last one.
    const Equatorial& Target() const { return slewTo_; }
    /// Declares the mount to point at `position` (stops a slew). False for
    /// an invalid position.
    bool Sync(const Equatorial& position);
    /// Stops a slew where it is.
    void Stop();

    static bool IsValid(const Equatorial& position);
    /// A slew rate that is not a positive number falls back to the default.
    static MountSettings Checked(MountSettings settings);

  private:
    Equatorial PositionAtClock(double clockTime) const;
    /// Seconds of clock time the current slew takes from its start.
    double SlewDuration() const;

    const Clock& clock_;
    MountSettings settings_;
    Site site_;
    int utcOffsetMinutes_;
    double clockOffset_ = 0;  // mount UTC - clock
    // The slew: from slewFrom_ at clock time slewStart_ towards slewTo_.
    // When no slew runs the mount sits (tracking) at slewTo_.
    Equatorial slewFrom_;
    Equatorial slewTo_;
    double slewStart_ = 0;
};

}  // namespace velno::sim
