// One session with a Sky-Watcher motor controller: connecting, the sky
// model over the encoders, gotos in stages, tracking, sync and park. The
// exchanges and the axis commands are in skywatcher_axes.cpp.
#include "skywatcher/skywatcher_mount.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "base/angles.h"
#include "base/civil_time.h"
#include "common/host_message.h"

namespace velno::skywatcher {
namespace {

// The final approach is good when the target is this many steps away or
// less (an EQ6-R's step is 0.14", an AZ-GTi's 0.36").
constexpr double kArrivedSteps = 3;
constexpr int kMostApproaches = 4;
// An approach longer than this is waited for over several calls.
constexpr double kLongestWaitedApproach = 3.0;
// An alt-az mount's tracking aims at where the target will be this far ahead.
constexpr double kAltAzAimSeconds = 10;
constexpr int kStopTimeoutTenths = 20;

double Now() {
    return velno::CurrentUtcSeconds();
}

bool IsPosition(double raDegrees, double decDegrees) {
    return std::isfinite(raDegrees) && std::isfinite(decDegrees) && std::fabs(decDegrees) <= 90.0;
}

Place Shifted(const Place& place, const Place& by, double sign) {
    return {velno::WrapDegrees360(place.raDegrees + sign * by.raDegrees),
            std::clamp(place.decDegrees + sign * by.decDegrees, -90.0, 90.0)};
}

}  // namespace

SkyWatcherMount::SkyWatcherMount(const SkyWatcherSettings& settings) : settings_(settings) {}

SkyWatcherMount::~SkyWatcherMount() {
    if (timerFrequency_ > 0) {
        StopBoth(kStopTimeoutTenths);
    }
}

bool SkyWatcherMount::Connect(int timeout) {
    const std::optional<std::string> version = Ask('e', Axis::kFirst, timeout);
    const std::optional<Version> parsed = version ? ParseVersion(*version) : std::nullopt;
    if (!parsed) {
        drivers::ShowErrorToUser(
            "skywatcher.drv: the device on this port does not answer as a Sky-Watcher motor "
            "controller (no valid reply to \":e1\"). Check the port, the line speed (baud in "
            "skywatcher.conf) and that the mount is switched on.");
        return false;
    }
    version_ = *parsed;
    if (!LearnController(timeout)) {
        drivers::ShowErrorToUser(
            "skywatcher.drv: the motor controller did not report its steps per revolution and "
            "timer frequency (\":a\", \":b\").");
        return false;
    }
    kind_ = settings_.mount == MountSetting::kAltAz ||
                    (settings_.mount == MountSetting::kAuto && IsAltAzMountCode(version_.mountCode))
                ? MountKind::kAltAz
                : MountKind::kEquatorial;
    for (const Axis axis : kAxes) {
        const std::optional<Status> status = AxisStatus(axis, timeout);
        if (!status) {
            return false;
        }
        if (!status->initialised && !Tell('F', axis, "", timeout)) {
            return false;
        }
    }
    Steps steps{};
    return ReadSteps(steps, timeout);
}

// ---- the sky -------------------------------------------------------------

AxisAngles SkyWatcherMount::AnglesOf(const Steps& steps) const {
    return {steps[0] / StepsPerDegree(0), steps[1] / StepsPerDegree(1)};
}

SkyWatcherMount::Steps SkyWatcherMount::StepsOf(const AxisAngles& angles) const {
    return {angles.first * StepsPerDegree(0), angles.second * StepsPerDegree(1)};
}

Place SkyWatcherMount::ModelPlaceOf(const AxisAngles& angles, double utc) const {
    if (kind_ == MountKind::kAltAz) {
        return PlaceOf(HorizontalOfAxes(angles), site_, utc);
    }
    double hourAngle = 0;
    double dec = 0;
    EquatorialGeometry(site_.latitude < 0).HourAngleOf(angles, hourAngle, dec);
    return {velno::WrapDegrees360(LocalSiderealDegrees(site_, utc) - hourAngle), dec};
}

AxisAngles SkyWatcherMount::AnglesFor(const Place& modelPlace, double utc,
                                      PointingSide side) const {
    if (kind_ == MountKind::kAltAz) {
        return AxesForHorizontal(HorizontalOf(modelPlace, site_, utc));
    }
    const double hourAngle =
        velno::WrapDegrees180(LocalSiderealDegrees(site_, utc) - modelPlace.raDegrees);
    return EquatorialGeometry(site_.latitude < 0).AxesFor(hourAngle, modelPlace.decDegrees, side);
}

SkyWatcherMount::Steps SkyWatcherMount::KeptNear(Steps to, const Steps& at) const {
    if (kind_ == MountKind::kAltAz) {
        const double turn = stepsPerRevolution_[0];
        to[0] -= turn * std::round((to[0] - at[0]) / turn);
    }
    return to;
}

Place SkyWatcherMount::Reported(const Place& model) const {
    return Shifted(model, offset_, 1);
}

Place SkyWatcherMount::ModelOf(const Place& reported) const {
    return Shifted(reported, offset_, -1);
}

bool SkyWatcherMount::ReadPlace(Place& reported, int timeout) {
    if (!Advance(timeout)) {
        return false;
    }
    Steps steps{};
    if (!ReadSteps(steps, timeout)) {
        return false;
    }
    reported = Reported(ModelPlaceOf(AnglesOf(steps), Now()));
    return true;
}

bool SkyWatcherMount::ReadRightAscensionDeclination(double& raDegrees, double& decDegrees,
                                                    int timeout) {
    Place place;
    if (!ReadPlace(place, timeout)) {
        return false;
    }
    raDegrees = place.raDegrees;
    decDegrees = place.decDegrees;
    return true;
}

bool SkyWatcherMount::ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout) {
    Place place;
    if (!ReadPlace(place, timeout)) {
        return false;
    }
    const Horizontal horizontal = HorizontalOf(place, site_, Now());
    altDegrees = horizontal.altDegrees;
    azDegrees = horizontal.azDegrees;
    return true;
}

bool SkyWatcherMount::SetSite(double latitudeDegrees, double eastLongitudeDegrees, int, int) {
    if (!std::isfinite(latitudeDegrees) || !std::isfinite(eastLongitudeDegrees) ||
        std::fabs(latitudeDegrees) > 90.0) {
        return false;
    }
    site_ = {latitudeDegrees, velno::WrapDegrees180(eastLongitudeDegrees)};
    return true;
}

bool SkyWatcherMount::SetClock(int) {
    return true;
}

// ---- motion --------------------------------------------------------------

int SkyWatcherMount::Slew(double raDegrees, double decDegrees, int timeout) {
    if (phase_ == Phase::kParking || phase_ == Phase::kParked ||
        !IsPosition(raDegrees, decDegrees)) {
        return 0;
    }
    const Place target{velno::WrapDegrees360(raDegrees), decDegrees};
    if (HorizontalOf(target, site_, Now()).altDegrees < 0) {
        return -1;
    }
    lastSlew_ = target;
    gotoTarget_ = target;
    trackingBeforeGoto_ = trackingBeforeGoto_ || phase_ == Phase::kTracking;
    return StartGoto(timeout) ? 1 : 0;
}

bool SkyWatcherMount::StartGoto(int timeout) {
    const double now = Now();
    const Place model = ModelOf(gotoTarget_);
    gotoSide_ = EquatorialGeometry::SideFor(LocalSiderealDegrees(site_, now) - model.raDegrees);
    Steps from{};
    if (!ReadSteps(from, timeout)) {
        return false;
    }
    const Steps to = KeptNear(StepsOf(AnglesFor(model, now, gotoSide_)), from);
    phase_ = Phase::kFastGoto;
    approaches_ = 0;
    if (!GotoAxis(Axis::kFirst, to[0], from[0], true, timeout) ||
        !GotoAxis(Axis::kSecond, to[1], from[1], true, timeout)) {
        StopBoth(timeout);
        phase_ = Phase::kIdle;
        return false;
    }
    return true;
}

// One slow goto to where the target will be when it ends, waited for while
// it is short, so that tracking starts the moment it arrives; tracking
// starts once the target is within a few steps.
bool SkyWatcherMount::Approach(int timeout) {
    const drivers::Deadline deadline(timeout);
    while (!deadline.Passed()) {
        Steps at{};
        if (!ReadSteps(at, timeout)) {
            return false;
        }
        const Place model = ModelOf(gotoTarget_);
        // Starting the motion takes some exchanges; aim where the target
        // will be then, and when the approach ends.
        const double lead = 6 * roundTripSeconds_;
        Steps to = KeptNear(StepsOf(AnglesFor(model, Now() + lead, gotoSide_)), at);
        const double distance = std::max(std::fabs(to[0] - at[0]), std::fabs(to[1] - at[1]));
        if (distance <= kArrivedSteps || approaches_ >= kMostApproaches) {
            return StartTracking(timeout);
        }
        const double rate = kApproachSidereal *
                            std::max(stepsPerRevolution_[0], stepsPerRevolution_[1]) /
                            kSiderealDaySeconds;
        const double travel = distance / rate;
        to = KeptNear(StepsOf(AnglesFor(model, Now() + lead + travel, gotoSide_)), at);
        ++approaches_;
        phase_ = Phase::kSlowApproach;
        if (!GotoAxis(Axis::kFirst, to[0], at[0], false, timeout) ||
            !GotoAxis(Axis::kSecond, to[1], at[1], false, timeout)) {
            return false;
        }
        if (travel > kLongestWaitedApproach) {
            return true;  // the next call finds it over
        }
        for (;;) {
            const std::optional<bool> running = AnyRunning(timeout);
            if (!running) {
                return false;
            }
            if (!*running) {
                break;
            }
            if (deadline.Passed()) {
                return true;
            }
            std::this_thread::sleep_for(kStatusPause);
        }
    }
    return true;
}

bool SkyWatcherMount::StartTracking(int timeout) {
    phase_ = Phase::kTracking;
    trackingBeforeGoto_ = false;
    if (kind_ == MountKind::kAltAz) {
        return FollowAltAz(timeout);
    }
    const double sidereal = stepsPerRevolution_[0] / kSiderealDaySeconds;
    const int sign = EquatorialGeometry(site_.latitude < 0).TrackingSign();
    return TrackAxis(Axis::kFirst, sign * sidereal, timeout) && StopAxis(Axis::kSecond, timeout);
}

// Both axes of an alt-az mount move at rates that change through the
// night: each call aims them at where the target will be a little later.
bool SkyWatcherMount::FollowAltAz(int timeout) {
    Steps at{};
    if (!ReadSteps(at, timeout)) {
        return false;
    }
    const double now = Now();
    const Place model = ModelOf(tracked_);
    const Steps ahead = KeptNear(StepsOf(AnglesFor(model, now + kAltAzAimSeconds, gotoSide_)), at);
    return TrackAxis(Axis::kFirst, (ahead[0] - at[0]) / kAltAzAimSeconds, timeout) &&
           TrackAxis(Axis::kSecond, (ahead[1] - at[1]) / kAltAzAimSeconds, timeout);
}

bool SkyWatcherMount::Advance(int timeout) {
    if (phase_ == Phase::kTracking && kind_ == MountKind::kAltAz) {
        return FollowAltAz(timeout);
    }
    if (!Moving()) {
        return true;
    }
    const std::optional<bool> running = AnyRunning(timeout);
    if (!running) {
        return false;
    }
    if (*running) {
        return true;
    }
    if (phase_ == Phase::kParking) {
        phase_ = Phase::kParked;
        return true;
    }
    tracked_ = gotoTarget_;
    return Approach(timeout);
}

bool SkyWatcherMount::IsSlewing(bool& slewing, int timeout) {
    if (!Advance(timeout)) {
        return false;
    }
    slewing = Moving();
    return true;
}

bool SkyWatcherMount::AbortSlew(int timeout) {
    const bool wasGoto = phase_ == Phase::kFastGoto || phase_ == Phase::kSlowApproach;
    if (!StopBoth(timeout)) {
        return false;
    }
    if (phase_ == Phase::kParking) {
        phase_ = Phase::kIdle;
    }
    if (!wasGoto) {
        return true;
    }
    phase_ = Phase::kIdle;
    if (!trackingBeforeGoto_) {
        return true;
    }
    Place here;
    if (!ReadPlace(here, timeout)) {
        return false;
    }
    tracked_ = here;
    return StartTracking(timeout);
}

bool SkyWatcherMount::Sync(int timeout) {
    return lastSlew_ && SyncOn(lastSlew_->raDegrees, lastSlew_->decDegrees, timeout);
}

// The one-star offset: what the encoders say against what the user says.
bool SkyWatcherMount::SyncOn(double raDegrees, double decDegrees, int timeout) {
    if (phase_ == Phase::kParking || phase_ == Phase::kParked || Moving() ||
        !IsPosition(raDegrees, decDegrees)) {
        return false;
    }
    Steps steps{};
    if (!ReadSteps(steps, timeout)) {
        return false;
    }
    const Place model = ModelPlaceOf(AnglesOf(steps), Now());
    offset_ = {velno::WrapDegrees180(raDegrees - model.raDegrees), decDegrees - model.decDegrees};
    tracked_ = {velno::WrapDegrees360(raDegrees), decDegrees};
    return true;
}

bool SkyWatcherMount::Park(int timeout) {
    if (phase_ == Phase::kParking || phase_ == Phase::kParked) {
        return true;
    }
    Steps from{};
    if (!ReadSteps(from, timeout)) {
        return false;
    }
    phase_ = Phase::kParking;
    if (!GotoAxis(Axis::kFirst, 0, from[0], true, timeout) ||
        !GotoAxis(Axis::kSecond, 0, from[1], true, timeout)) {
        StopBoth(timeout);
        phase_ = Phase::kIdle;
        return false;
    }
    return true;
}

bool SkyWatcherMount::Unpark(int timeout) {
    if (phase_ != Phase::kParking && phase_ != Phase::kParked) {
        return true;
    }
    if (!StopBoth(timeout)) {
        return false;
    }
    phase_ = Phase::kIdle;
    Place here;
    if (!ReadPlace(here, timeout)) {
        return false;
    }
    tracked_ = here;
    gotoSide_ = side_;
    return StartTracking(timeout);
}

}  // namespace velno::skywatcher
