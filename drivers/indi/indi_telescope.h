// One telescope driven through an INDI server: finding and connecting the
// device, the operations in the host's units, and letting go of it.
//
// Units on the host's side (see velno/driver.h): RA/Dec and Alt/Az are read
// in radians, a slew target arrives in degrees, the site in radians east
// positive with the UTC offset in minutes. INDI speaks hours for RA and
// degrees for everything else, longitude 0..360 east; both sides use the
// equinox of date (EQUATORIAL_EOD_COORD), so no precession is applied.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "indi_link.h"
#include "indi_settings.h"
#include "property_mirror.h"

namespace velno::indi {

class IndiTelescope {
  public:
    explicit IndiTelescope(IndiSettings settings);
    ~IndiTelescope();
    IndiTelescope(const IndiTelescope&) = delete;
    IndiTelescope& operator=(const IndiTelescope&) = delete;

    /// Connects to the server, finds the telescope and connects it, all
    /// within the configured time-out. false when any step fails.
    bool Prepare();
    /// The answer to a capability code, from what the device defines.
    int Capability(int code) const;
    /// true when the device is connected, reports coordinates and the
    /// server still answers. Unparks a parked mount where the settings
    /// allow it (a mount that cannot unpark stays parked; the session still
    /// opens).
    bool UnderControl(Deadline deadline);

    bool ReadRADec(double& raRadians, double& decRadians, Deadline deadline);
    bool ReadAltAz(double& altRadians, double& azRadians, Deadline deadline);
    /// Starts a goto; true once the device has taken it (moving or there).
    bool Slew(double raDegrees, double decDegrees, Deadline deadline);
    /// Declares the last slew target to be where the telescope points.
    bool Sync(Deadline deadline);
    /// Declares the given position (degrees, JNow) to be where it points.
    bool SyncAt(double raDegrees, double decDegrees, Deadline deadline);
    bool SetSite(double latitudeRadians, double longitudeRadians, int utcOffsetMinutes,
                 Deadline deadline);
    /// The computer's clock in UTC, with the offset last given to SetSite
    /// (or the computer's own).
    bool SetTime(Deadline deadline);
    /// The device's site (GEOGRAPHIC_COORD: LAT, LONG east positive) in
    /// radians, and its zone (TIME_UTC's OFFSET, else the computer's).
    bool ReadSite(double& latitudeRadians, double& longitudeRadians, int& utcOffsetMinutes,
                  Deadline deadline);
    /// The device's clock (TIME_UTC's UTC) as seconds since 1970 UTC.
    bool ReadClock(double& utcSeconds, Deadline deadline);
    /// Parks (where the device can and the settings ask), disconnects the
    /// device and leaves the server. A park is waited for as long as the
    /// mount makes progress (bounded); a park that does not finish leaves
    /// the device connected so that its INDI driver can complete it.
    /// Always returns.
    void Shutdown();

    // The optional motion operations. Each answers false when the device
    // lacks the property it needs (TELESCOPE_ABORT_MOTION, TELESCOPE_PARK).
    /// Stops a goto or park; true once the device confirmed the abort.
    bool AbortMotion(Deadline deadline);
    /// After a round trip to the server: a goto (the position Busy), a
    /// park or homing (their properties Busy) or a move (a motion property
    /// Busy) is under way.
    bool ReportSlewing(bool& slewing, Deadline deadline);
    /// Starts a park; true once the device has taken it (moving or parked).
    bool StartPark(Deadline deadline);
    /// Unparks; true once the device reports itself unparked. A park still
    /// on its way is stopped instead, which leaves the mount unparked.
    bool Unpark(Deadline deadline);

    // Motion beyond goto (indi_motion.cpp). Each answers false when the
    // device lacks the property it needs. Rates and guide rates are in
    // degrees per second; axes, directions and codes are velno/driver.h's.
    /// The fixed speeds the four named steps of TELESCOPE_SLEW_RATE move
    /// `axis` at, slowest first; none when the device cannot move it.
    bool AxisRates(int axis, std::vector<double>& speeds) const;
    /// Starts (or, at 0, stops) `axis` through TELESCOPE_MOTION_NS/WE.
    bool MoveAxis(int axis, double degreesPerSecond, Deadline deadline);
    /// Starts a TELESCOPE_TIMED_GUIDE_NS/WE pulse; true once the device took it.
    bool PulseGuide(int direction, int milliseconds, Deadline deadline);
    bool ReportPulseGuiding(bool& guiding, Deadline deadline);
    bool GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond) const;
    bool SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond, Deadline deadline);
    bool ReportTracking(bool& tracking, Deadline deadline);
    bool SetTracking(bool on, Deadline deadline);
    bool TrackingRates(std::vector<int>& rates) const;
    bool ReportTrackingRate(int& rate, Deadline deadline);
    bool SetTrackingRate(int rate, Deadline deadline);
    bool ReportPierSide(int& side, Deadline deadline);
    bool FindHome(Deadline deadline);
    bool ReportAtHome(bool& atHome, Deadline deadline);

    /// Deadline for a call that got `tenths` of a second (0: the configured
    /// time-out).
    Deadline DeadlineFor(int tenths) const;
    const std::string& Device() const { return device_; }

  private:
    bool FindDevice(Deadline deadline);
    /// Sends ON_COORD_SET SYNC and the position; true once the device took it.
    bool SyncOn(double raHours, double decDegrees, Deadline deadline);
    bool ConnectDevice(Deadline deadline);
    bool Has(const std::string& property) const;
    std::optional<PropertySnapshot> Property(const std::string& name) const;
    /// TIME_UTC's OFFSET (hours east) in minutes, when the device has one.
    std::optional<int> DeviceOffsetMinutes() const;
    /// Sends a switch vector with `choice` On and every other element Off.
    bool Choose(const std::string& property, const std::string& choice);
    /// Waits for an update of `property` newer than `since` for which
    /// `settled` holds; false on Alert, time-out or a lost server.
    bool WaitForUpdate(const std::string& property, std::uint64_t since, Deadline deadline,
                       const std::function<bool(const PropertySnapshot&)>& settled);
    std::uint64_t Generation(const std::string& property) const;
    bool Alive(Deadline deadline);
    /// Waits until `property` holds a value read from the mount rather than
    /// the placeholder it was defined with.
    bool WaitForRealValue(const std::string& property, Deadline deadline);
    /// true when the mount reported itself parked (not on its way there).
    bool ReportsParked() const;
    /// Parks for the close and waits; true when the mount reported itself
    /// parked.
    bool ParkForClose();
    /// Waits for the park asked for after generation `since` of the park
    /// property, while the mount makes progress.
    bool WaitForPark(std::uint64_t since);
    void DisconnectDevice(Deadline deadline);
    /// A goto, a park or a homing is under way (from the mirror).
    bool GoingSomewhere() const;
    /// The named steps the device has and the speeds they stand for on `axis`.
    std::vector<std::pair<std::string, double>> StepSpeeds(int axis) const;
    /// The step and the switch of a move at `degreesPerSecond` on `axis`.
    std::optional<std::string> StepFor(int axis, double degreesPerSecond) const;
    /// Stops every axis that moves at a host's request; true when none moves.
    bool StopMoves(Deadline deadline);
    bool StopAxis(const std::string& property, Deadline deadline);
    /// Sends TELESCOPE_SLEW_RATE `step` unless it is chosen already.
    bool ChooseStep(const std::string& step, Deadline deadline);
    /// Chooses `element` of switch `property` and waits until the device
    /// reports it On (false on Alert or time-out).
    bool ChooseAndConfirm(const std::string& property, const std::string& element,
                          Deadline deadline);

    IndiSettings settings_;
    PropertyMirror mirror_;
    std::unique_ptr<IndiLink> link_;
    std::string device_;
    bool prepared_ = false;
    // true when this driver switched the device on (and so switches it off).
    bool ownsConnection_ = false;
    std::optional<std::pair<double, double>> target_;  // hours, degrees
    std::optional<int> utcOffsetMinutes_;
    // A homing this driver asked for ended at the home position, and nothing
    // has moved the mount since.
    bool atHome_ = false;
};

}  // namespace velno::indi
