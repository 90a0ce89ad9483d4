// An Alpaca telescope device behind velno's entry points: each operation is
// one or a few calls of the Alpaca Telescope API. Positions come and go in
// degrees of the equinox of date; a device that works in J2000 gets and
// gives J2000, converted here. A failure the device explains is shown to
// the user with the device's own words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alpaca_client.h"
#include "driver_messages.h"

namespace velno::alpaca {

class AlpacaTelescope {
  public:
    AlpacaTelescope(const std::string& host, int port, int device);

    /// Sets Connected, checks it took, and learns the device's equatorial
    /// system and what it can do. False (with a message) when the device
    /// cannot be driven. Every request of it shares `deadline`.
    bool Connect(const Deadline& deadline);
    /// Clears Connected; errors are shown, nothing more can be done.
    void Disconnect(int timeoutMs);

    bool ReadRaDec(double& raDegrees, double& decDegrees, int timeoutMs);
    bool ReadAltAz(double& altDegrees, double& azDegrees, int timeoutMs);
    /// 1 slewing, -1 the device refused the target as a value it cannot take
    /// (InvalidValue for valid coordinates: a limit), 0 any other failure.
    int Slew(double raDegrees, double decDegrees, int timeoutMs);
    /// On the last slew's target.
    bool Sync(int timeoutMs);
    bool SyncOn(double raDegrees, double decDegrees, int timeoutMs);
    bool SetSite(double latitudeDegrees, double eastLongitudeDegrees, int timeoutMs);
    /// The computer's clock, UTC.
    bool SetTime(int timeoutMs);
    /// The device's site (sitelatitude, sitelongitude), EAST positive.
    bool ReadSite(double& latitudeDegrees, double& eastLongitudeDegrees, int timeoutMs);
    /// The device's clock (utcdate) as UTC seconds.
    bool ReadClock(double& utcSeconds, int timeoutMs);
    bool Abort(int timeoutMs);
    bool IsSlewing(bool& slewing, int timeoutMs);
    bool Park(int timeoutMs);
    bool Unpark(int timeoutMs);

    // Motion beyond goto (alpaca_motion.cpp): the API's members of the same
    // meaning. Its axis, guide direction, drive rate and side of pier
    // numbers are velno's; rates are degrees per second. A member the
    // device cannot serve (its Can... false) answers false, sending nothing.
    /// The {minimum, maximum} pairs of `axis`; none where it cannot move.
    bool AxisRates(int axis, std::vector<std::pair<double, double>>& ranges, int timeoutMs);
    bool MoveAxis(int axis, double degreesPerSecond, int timeoutMs);
    bool PulseGuide(int direction, int milliseconds, int timeoutMs);
    std::optional<bool> IsPulseGuiding(int timeoutMs);
    bool GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond, int timeoutMs);
    bool SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond, int timeoutMs);
    std::optional<bool> Tracking(int timeoutMs);
    bool SetTracking(bool on, int timeoutMs);
    bool TrackingRates(std::vector<int>& rates, int timeoutMs);
    std::optional<int> TrackingRate(int timeoutMs);
    bool SetTrackingRate(int rate, int timeoutMs);
    std::optional<int> PierSide(int timeoutMs);
    bool FindHome(int timeoutMs);
    std::optional<bool> AtHome(int timeoutMs);

    bool WorksInJ2000() const { return j2000_; }

  private:
    struct Abilities {
        bool slewAsync = false;
        bool slew = false;
        bool sync = false;
        bool park = false;
        bool unpark = false;
        bool setTracking = false;
        bool moveAxis[2] = {false, false};
        bool pulseGuide = false;
        bool setGuideRates = false;
        bool findHome = false;
    };

    AlpacaReply Get(const std::string& member, int timeoutMs);
    /// GET with query fields (Axis=...).
    AlpacaReply Get(const std::string& member, const FormFields& query, int timeoutMs);
    std::optional<double> Number(const std::string& member, int timeoutMs);
    /// A PUT the user commanded; shows the device's error.
    bool Command(const std::string& member, FormFields fields, int timeoutMs);
    /// A number read as part of the polled reading `topic`; a failure is
    /// reported as that topic's.
    std::optional<double> PolledNumber(const std::string& member, const std::string& topic,
                                       int timeoutMs);
    std::optional<bool> Flag(const std::string& member, int timeoutMs);
    bool LearnEquatorialSystem(int timeoutMs);
    void LearnAbilities(const Deadline& deadline);
    /// RightAscension (hours) and Declination in the device's system.
    FormFields DeviceCoordinates(double raDegrees, double decDegrees) const;
    /// Switches tracking on where it is off and can be: the API refuses
    /// slews and syncs to a mount that does not track.
    void EnsureTracking(int timeoutMs);
    bool SyncOnChecked(double raDegrees, double decDegrees, int timeoutMs);
    std::string Describe(const std::string& member, const std::string& error) const;

    AlpacaClient client_;
    std::string prefix_;  // "/api/v1/telescope/N/"
    int device_;
    ErrorReporter reporter_;
    bool j2000_ = false;
    Abilities can_;
    std::optional<std::pair<double, double>> target_;
};

/// Valid RA/Dec in degrees: finite, Dec within +-90.
bool IsPosition(double raDegrees, double decDegrees);

/// A number as the API's form fields carry it: shortest round-trip form,
/// '.' as decimal point whatever the locale.
std::string FormNumber(double value);

/// ISO 8601 UTC with milliseconds, as UTCDate takes it.
std::string IsoUtc(double unixSeconds);

}  // namespace velno::alpaca
