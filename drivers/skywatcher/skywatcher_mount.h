// One session with a Sky-Watcher motor controller over the library's serial
// link. The controller knows motor steps only, so the sky is the driver's:
// the site from SetSite, the time from the computer's clock, steps per
// revolution (`:a`) and the timer's frequency (`:b`) from the controller,
// the side of the meridian a German mount takes, and a one-star sync offset
// kept for the session.
//
// A goto runs in stages: a fast goto to where the target is when it starts,
// then slow gotos to where it has moved meanwhile (waited for inside the
// call, within its time-out, so that no poll interval lies between arrival
// and tracking), then tracking at the sidereal rate. The stages advance
// whenever the host asks anything; hosts poll the slewing state during a
// goto, as they do for every mount.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/rate_range.h"
#include "common/reply_reader.h"
#include "skywatcher/sky_model.h"
#include "skywatcher/skywatcher_protocol.h"
#include "skywatcher/skywatcher_settings.h"
#include "velno/driver.h"

namespace velno::skywatcher {

class SkyWatcherMount {
  public:
    explicit SkyWatcherMount(const SkyWatcherSettings& settings);
    /// Stops both motors (tracking too): a session's end leaves the mount
    /// standing.
    ~SkyWatcherMount();
    SkyWatcherMount(const SkyWatcherMount&) = delete;
    SkyWatcherMount& operator=(const SkyWatcherMount&) = delete;

    /// Asks the version (a device that does not answer it as a motor
    /// controller is refused, with a message), the steps per revolution and
    /// the timer frequency of both axes, and energises the motors.
    bool Connect(int timeout);
    bool ReadRightAscensionDeclination(double& raDegrees, double& decDegrees, int timeout);
    bool ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout);
    /// 1 under way, -1 below the horizon, 0 any other failure.
    int Slew(double raDegrees, double decDegrees, int timeout);
    bool Sync(int timeout);
    bool SyncOn(double raDegrees, double decDegrees, int timeout);
    bool SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                 int timeout);
    /// The controller has no clock: the driver reckons with the computer's.
    bool SetClock(int timeout);
    bool AbortSlew(int timeout);
    bool IsSlewing(bool& slewing, int timeout);
    /// Fast gotos of both axes to the home position; tracking stops there.
    bool Park(int timeout);
    /// Tracking resumes where the mount stands.
    bool Unpark(int timeout);

    // Motion beyond goto is still to come for this driver, and the
    // controller keeps no site or clock: it lists no move rates (a host can
    // only stop), takes no guide pulse, tracks at the sidereal rate only and
    // reads no site, clock or pier side.
    bool ReadSite(double&, double&, int&, int) { return false; }
    bool ReadClock(double&, int) { return false; }
    std::vector<drivers::RateRange> AxisRates(int) const { return {}; }
    bool MoveAxis(int, double degreesPerSecond, int) { return degreesPerSecond == 0.0; }
    bool PulseGuide(int, int, int) { return false; }
    bool IsPulseGuiding(bool& guiding, int) {
        guiding = false;
        return true;
    }
    bool GuideRates(double&, double&, int) { return false; }
    bool Tracking(bool& on, int) {
        on = phase_ == Phase::kTracking;
        return true;
    }
    bool SetTracking(bool, int) { return false; }
    std::vector<int> TrackingRates() const { return {VELNO_TRACK_SIDEREAL}; }
    bool TrackingRate(int& rate, int) {
        rate = VELNO_TRACK_SIDEREAL;
        return true;
    }
    bool SetTrackingRate(int rate, int) { return rate == VELNO_TRACK_SIDEREAL; }
    bool PierSide(int&, int) { return false; }
    void EndDueGuides(int) {}

    MountKind Kind() const { return kind_; }
    /// The side a German mount points at now (from its last read).
    PointingSide Side() const { return side_; }

  private:
    enum class Phase { kIdle, kTracking, kFastGoto, kSlowApproach, kParking, kParked };
    using Steps = std::array<double, 2>;

    static constexpr double kSiderealDaySeconds = 86164.0905;
    // A slow goto runs at this many times the sidereal rate: some 0.27
    // deg/s on an EQ6-R, so the few arcminutes the sky moved during a fast
    // goto take well under a second.
    static constexpr double kApproachSidereal = 64;
    // The wait between status questions while an axis comes to rest.
    static constexpr std::chrono::milliseconds kStatusPause{5};
    static constexpr std::array<Axis, 2> kAxes = {Axis::kFirst, Axis::kSecond};

    // The line.
    std::optional<Reply> Exchange(char letter, Axis axis, std::string_view data, int timeout);
    std::optional<std::string> Ask(char letter, Axis axis, int timeout);
    bool Tell(char letter, Axis axis, std::string_view data, int timeout);
    bool LearnController(int timeout);
    bool ReadSteps(Steps& steps, int timeout);
    std::optional<Status> AxisStatus(Axis axis, int timeout);
    std::optional<bool> AnyRunning(int timeout);
    bool StopAxis(Axis axis, int timeout);
    bool StopBoth(int timeout);
    bool GotoAxis(Axis axis, double target, double from, bool fast, int timeout);
    bool TrackAxis(Axis axis, double stepsPerSecond, int timeout);

    // The sky.
    double StepsPerDegree(int axis) const { return stepsPerRevolution_[axis] / 360.0; }
    AxisAngles AnglesOf(const Steps& steps) const;
    Steps StepsOf(const AxisAngles& angles) const;
    Place ModelPlaceOf(const AxisAngles& angles, double utc) const;
    AxisAngles AnglesFor(const Place& modelPlace, double utc, PointingSide side) const;
    /// `to` with an alt-az mount's azimuth axis moved by whole turns to
    /// within half a turn of `at`: it never goes the long way round.
    Steps KeptNear(Steps to, const Steps& at) const;
    Place Reported(const Place& model) const;
    Place ModelOf(const Place& reported) const;
    bool ReadPlace(Place& reported, int timeout);

    // Motion.
    bool Advance(int timeout);
    bool StartGoto(int timeout);
    bool Approach(int timeout);
    bool StartTracking(int timeout);
    bool FollowAltAz(int timeout);
    bool Moving() const {
        return phase_ == Phase::kFastGoto || phase_ == Phase::kSlowApproach ||
               phase_ == Phase::kParking;
    }

    SkyWatcherSettings settings_;
    drivers::LineTrust line_;
    MountKind kind_ = MountKind::kEquatorial;
    Version version_;
    std::array<double, 2> stepsPerRevolution_{};
    double timerFrequency_ = 0;
    double roundTripSeconds_ = 0.02;  // a recent exchange's length, for leads
    SiteDegrees site_;
    Place offset_;  // the one-star sync: reported = model + offset
    std::optional<Place> lastSlew_;
    Place gotoTarget_;  // reported coordinates of the goto under way
    Place tracked_;     // what an alt-az mount follows while tracking
    PointingSide gotoSide_ = PointingSide::kEast;
    PointingSide side_ = PointingSide::kEast;
    int approaches_ = 0;
    bool trackingBeforeGoto_ = false;
    Phase phase_ = Phase::kIdle;
};

}  // namespace velno::skywatcher
