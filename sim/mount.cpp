// The mount's motion model: each axis moves towards its target at the slew
// rate, independently, the right-ascension axis the short way round; at rest
// the right ascension drifts by the difference between the sky's turn and
// the tracking rate, and each axis moves on from the resting point at its
// manual rate and, while a pulse lasts, its guide rate.
#include "sim/mount.h"

#include <algorithm>
#include <cmath>

namespace velno::sim {
namespace {

// The sky turns once a sidereal day: 15 arcseconds per second of sidereal
// time, 1.00273790935 of them per second of UTC.
constexpr double kSiderealArcsecondsPerSecond = 15.0 * 1.00273790935;
// The Sun comes back to the meridian every 86,400 s on average, the Moon
// every mean lunar day of 24 h 50 m 28 s.
constexpr double kSolarArcsecondsPerSecond = 15.0;
constexpr double kLunarArcsecondsPerSecond = 1296000.0 / 89428.0;
// Working out where an alt/az goto must aim converges in a few rounds: each
// round changes the slew's length by the sky's turn during the last change.
constexpr int kArrivalRounds = 4;
// Guide pulses run at half the sidereal rate until a client sets another,
// as on most hand controllers and INDI's own simulator.
constexpr double kDefaultGuideFraction = 0.5;

double ArcsecondsPerSecond(TrackingRate rate) {
    switch (rate) {
        case TrackingRate::kOff:
            return 0;
        case TrackingRate::kSidereal:
            break;
        case TrackingRate::kLunar:
            return kLunarArcsecondsPerSecond;
        case TrackingRate::kSolar:
            return kSolarArcsecondsPerSecond;
    }
    return kSiderealArcsecondsPerSecond;
}

// Where one axis stands `elapsed` seconds into a move of `delta` radians.
double AxisPosition(double start, double delta, double rate, double elapsed) {
    // A time before the start counts as zero and the distance is capped at |delta|, so the axis
    // never overshoots. With delta -0.2 and rate 0.1, one second gives start - 0.1, and two
    // seconds or more give start - 0.2.
    const double travelled = std::min(std::fabs(delta), rate * std::max(elapsed, 0.0));
    return start + std::copysign(travelled, delta);
}

}  // namespace

Mount::Mount(const Clock& clock, const MountSettings& settings)
    : clock_(clock),
      settings_(Checked(settings)),
      site_(settings.site),
      utcOffsetMinutes_(settings.utcOffsetMinutes) {
    const Equatorial zenith{sim::LocalSiderealTime(site_, Now()), site_.latitude};
    // Equal ends make a slew of no duration, so the mount is at rest from the first moment.
    slewFrom_ = slewTo_ = zenith;
    slewStart_ = clock_.NowUtc();
    side_ = SideOf(zenith);
    const double guideRate = kDefaultGuideFraction * Radians(SiderealDegreesPerSecond());
    guideRates_[0] = guideRates_[1] = guideRate;
}

double Mount::SiderealDegreesPerSecond() {
    return kSiderealArcsecondsPerSecond / 3600.0;
}

double Mount::Now() const {
    return clock_.NowUtc() + clockOffset_;
}

void Mount::SetNow(double utc) {
    // Only the offset changes. Slews, moves and pulses are timed by the raw clock, so setting the
    // time does not disturb them; it shifts the sidereal time, and with it the altitude and
    // azimuth.
    clockOffset_ = utc - clock_.NowUtc();
}

bool Mount::SetSite(const Site& site) {
    if (!std::isfinite(site.latitude) || !std::isfinite(site.longitude) ||
        std::fabs(site.latitude) > kPi / 2) {
        return false;
    }
    site_ = Site{site.latitude, SignedAngle(site.longitude)};
    return true;
}

MountSettings Mount::Checked(MountSettings settings) {
    // Written as a negated comparison so that NaN fails it too and gets the default.
    if (!(settings.slewRateDegreesPerSecond > 0) ||
        !std::isfinite(settings.slewRateDegreesPerSecond)) {
        settings.slewRateDegreesPerSecond = MountSettings().slewRateDegreesPerSecond;
    }
    if (!(settings.timeScale > 0) || !std::isfinite(settings.timeScale)) {
        settings.timeScale = MountSettings().timeScale;
    }
    return settings;
}

bool Mount::IsValid(const Equatorial& position) {
    return std::isfinite(position.ra) && std::isfinite(position.dec) &&
           std::fabs(position.dec) <= kPi / 2;
}

// Both axes start together at the same rate, so the longer way decides. From 350 to 10 degrees of
// right ascension counts as 20 degrees; with 10 in declination at 2 degrees a second that is 10 s.
double Mount::SlewSeconds(const Equatorial& from, const Equatorial& to) const {
    const double raDelta = std::fabs(SignedAngle(to.ra - from.ra));
    const double decDelta = std::fabs(to.dec - from.dec);
    return std::max(raDelta, decDelta) / SlewRadiansPerSecond();
}

double Mount::SlewRadiansPerSecond() const {
    return Radians(settings_.slewRateDegreesPerSecond) * settings_.timeScale;
}

double Mount::SlewDuration() const {
    return SlewSeconds(slewFrom_, slewTo_);
}

// Radians of right ascension gained per clock second at rest: none for sidereal tracking, about
// 15.04 arcseconds times the time scale with tracking off. A park request counts as off but leaves
// `tracking_` alone, so the chosen rate returns after unparking.
double Mount::RestingDrift() const {
    const TrackingRate rate = parkRequested_ ? TrackingRate::kOff : tracking_;
    return Radians((kSiderealArcsecondsPerSecond - ArcsecondsPerSecond(rate)) / 3600.0) *
           settings_.timeScale;
}

Equatorial Mount::PositionAtClock(double clockTime) const {
    const double elapsed = clockTime - slewStart_;
    const double duration = SlewDuration();
    if (elapsed >= duration) {
        // Drift counts from the slew's end, not its start; during the slew the right ascension
        // follows the straight path to the target.
        const double drift = RestingDrift() * (elapsed - duration);
        const double ra = slewTo_.ra + drift + AxisTravel(Axis::kRightAscension, clockTime);
        const double dec = slewTo_.dec + AxisTravel(Axis::kDeclination, clockTime);
        // A manual move that reaches a pole stays there. The next `RestHere` starts from the
        // clamped value, so reversing leaves the pole at once.
        return Equatorial{NormalizeAngle(ra), std::clamp(dec, -kPi / 2, kPi / 2)};
    }
    const double rate = SlewRadiansPerSecond();
    const double raDelta = SignedAngle(slewTo_.ra - slewFrom_.ra);
    const double decDelta = slewTo_.dec - slewFrom_.dec;
    Equatorial now;
    now.ra = NormalizeAngle(AxisPosition(slewFrom_.ra, raDelta, rate, elapsed));
    now.dec = AxisPosition(slewFrom_.dec, decDelta, rate, elapsed);
    return now;
}

Equatorial Mount::Position() const {
    return PositionAtClock(clock_.NowUtc());
}

Horizontal Mount::AltAz() const {
    return ToHorizontal(Position(), site_, Now());
}

double Mount::LocalSiderealTime() const {
    return sim::LocalSiderealTime(site_, Now());
}

PointingSide Mount::SideOf(const Equatorial& position) const {
    const double hourAngle = SignedAngle(LocalSiderealTime() - position.ra);
    return hourAngle < 0 ? PointingSide::kEast : PointingSide::kWest;
}

// Only a mount at rest moves by hand, so the moves start at the resting
// point's time (a goto clears them).
double Mount::AxisTravel(Axis axis, double clockTime) const {
    const AxisMotion& motion = Motion(axis);
    // The part of the pulse that has run by `clockTime`. For a pulse from 10 to 12 s this is 1 at
    // 11 s and stays 2 from 12 s on, so a finished pulse keeps its displacement.
    const double guided = std::max(std::min(clockTime, motion.guideEnd) - motion.guideStart, 0.0);
    return motion.moveRate * std::max(clockTime - slewStart_, 0.0) + motion.guideRate * guided;
}

// Makes `position` the new origin at `now`, so it must already include all travel up to then.
// Manual rates go on from here. A running pulse keeps its end but restarts its count: one from 10
// to 12 s, rebased at 11 s, has only its last second left to add.
void Mount::RestAt(const Equatorial& position, double now) {
    slewFrom_ = slewTo_ = position;
    slewStart_ = now;
    for (AxisMotion& motion : axes_) {
        if (motion.guideEnd > now) {
            motion.guideStart = now;
        } else {
            motion.guideRate = motion.guideStart = motion.guideEnd = 0;
        }
    }
}

void Mount::StopAxes() {
    for (AxisMotion& motion : axes_) {
        motion = AxisMotion();
    }
}

void Mount::StartSlew(const Equatorial& target) {
    const double now = clock_.NowUtc();
    // Read before anything is reset, because the position depends on the old slew and on the axis
    // rates that `StopAxes` clears.
    slewFrom_ = PositionAtClock(now);
    StopAxes();
    homing_ = false;
    slewTo_ = Equatorial{NormalizeAngle(target.ra), target.dec};
    slewStart_ = now;
    side_ = SideOf(slewTo_);
}

// Call this before changing a rate. It fixes the travel made so far at the old rate; otherwise the
// new rate would apply back to the last resting point, and turning on sidereal tracking after an
// hour without it would jump back about 15 degrees. A running slew is left alone.
void Mount::RestHere() {
    if (!IsSlewing()) {
        const double now = clock_.NowUtc();
        RestAt(PositionAtClock(now), now);
    }
}

GotoResult Mount::Goto(const Equatorial& target) {
    if (parkRequested_) {
        return GotoResult::kParked;
    }
    // Must precede the horizon test, since a NaN altitude would compare false there and pass.
    if (!IsValid(target)) {
        return GotoResult::kInvalid;
    }
    if (ToHorizontal(target, site_, Now()).alt < settings_.horizonAltitude) {
        return GotoResult::kBelowHorizon;
    }
    StartSlew(target);
    return GotoResult::kStarted;
}

GotoResult Mount::GotoHorizontal(const Horizontal& target) {
    if (parkRequested_) {
        return GotoResult::kParked;
    }
    if (!std::isfinite(target.alt) || !std::isfinite(target.az) ||
        std::fabs(target.alt) > kPi / 2) {
        return GotoResult::kInvalid;
    }
    if (target.alt < settings_.horizonAltitude) {
        return GotoResult::kBelowHorizon;
    }
    // Aims at the right ascension the point will have on arrival. At 3 degrees a second a
    // 90-degree slew takes 30 s, in which the sky turns about 0.125 degrees; that changes the slew
    // by only some 0.04 s, so the rounds settle quickly.
    const Equatorial from = Position();
    double travel = 0;
    Equatorial aim;
    for (int round = 0; round < kArrivalRounds; ++round) {
        aim = ToEquatorial(target, site_, Now() + travel);
        travel = SlewSeconds(from, aim);
    }
    StartSlew(aim);
    return GotoResult::kStarted;
}

bool Mount::IsSlewing() const {
    return clock_.NowUtc() - slewStart_ < SlewDuration();
}

bool Mount::Sync(const Equatorial& position) {
    if (parkRequested_ || !IsValid(position)) {
        return false;
    }
    // Resting at the given position also ends a slew in progress, while manual moves and the rest
    // of a pulse continue from the new position.
    RestAt(Equatorial{NormalizeAngle(position.ra), position.dec}, clock_.NowUtc());
    homing_ = false;
    side_ = SideOf(slewTo_);
    return true;
}

void Mount::Stop() {
    if (GetParkState() == ParkState::kParked) {
        return;
    }
    const double now = clock_.NowUtc();
    // Taken while the park flag and axis rates still hold, since both shape the position. Stopping
    // on the way to park cancels the park; a parked mount was left alone above.
    const Equatorial here = PositionAtClock(now);
    StopAxes();
    RestAt(here, now);
    parkRequested_ = false;
    homing_ = false;
}

TrackingRate Mount::Tracking() const {
    // During the way to park this still reports the chosen rate; it turns to off on arrival.
    return GetParkState() == ParkState::kParked ? TrackingRate::kOff : tracking_;
}

bool Mount::SetTracking(TrackingRate rate) {
    if (parkRequested_) {
        return false;
    }
    RestHere();
    tracking_ = rate;
    return true;
}

Equatorial Mount::PolePosition() const {
    const double pole = site_.latitude < 0 ? -kPi / 2 : kPi / 2;
    return Equatorial{LocalSiderealTime(), pole};
}

void Mount::Park() {
    if (parkRequested_) {
        return;
    }
    // The slew must start before the flag is set: the flag switches the drift to untracked, which
    // would shift the starting point of a mount that had been tracking.
    StartSlew(PolePosition());
    parkRequested_ = true;
}

ParkState Mount::GetParkState() const {
    if (!parkRequested_) {
        return ParkState::kUnparked;
    }
    // Nothing marks the arrival; parking turns into parked once the slew's time has run out.
    return IsSlewing() ? ParkState::kParking : ParkState::kParked;
}

bool Mount::Unpark() {
    if (GetParkState() != ParkState::kParked) {
        return false;
    }
    // Fixes the drift of the parked time while the flag still says untracked; clearing it first
    // would recompute that time at the tracking rate.
    RestHere();
    parkRequested_ = false;
    return true;
}

std::optional<MotionResult> Mount::RefusesMotion() const {
    if (parkRequested_) {
        return MotionResult::kParked;
    }
    if (IsSlewing()) {
        return MotionResult::kSlewing;
    }
    return std::nullopt;
}

MotionResult Mount::MoveAxis(Axis axis, double degreesPerSecond) {
    // The limit applies to the rate before time scaling, and a bad rate is reported as invalid
    // even on a parked mount.
    if (!std::isfinite(degreesPerSecond) ||
        std::fabs(degreesPerSecond) > settings_.slewRateDegreesPerSecond) {
        return MotionResult::kInvalid;
    }
    if (const auto refused = RefusesMotion()) {
        return *refused;
    }
    RestHere();
    AxisMotion& motion = Motion(axis);
    // Drops a pulse running on this axis, whose travel so far `RestHere` has just kept; the other
    // axis goes on.
    motion = AxisMotion();
    motion.moveRate = Radians(degreesPerSecond) * settings_.timeScale;
    // A rate of zero, as a button release sends, does not lose the home position.
    homing_ = homing_ && degreesPerSecond == 0;
    return MotionResult::kStarted;
}

double Mount::AxisRate(Axis axis) const {
    return Degrees(Motion(axis).moveRate) / settings_.timeScale;
}

bool Mount::IsMoving() const {
    return axes_[0].moveRate != 0 || axes_[1].moveRate != 0;
}

MotionResult Mount::PulseGuide(GuideDirection direction, double seconds) {
    const bool declination =
        direction == GuideDirection::kNorth || direction == GuideDirection::kSouth;
    const Axis axis = declination ? Axis::kDeclination : Axis::kRightAscension;
    const bool positive = direction == GuideDirection::kNorth || direction == GuideDirection::kEast;
    const double rate = GuideRate(axis);
    return Guide(axis, positive ? rate : -rate, seconds);
}

MotionResult Mount::Guide(Axis axis, double degreesPerSecond, double seconds) {
    // The small tolerance admits the full sidereal rate after its conversion to radians and back.
    if (!std::isfinite(degreesPerSecond) || !std::isfinite(seconds) || seconds < 0 ||
        std::fabs(degreesPerSecond) > SiderealDegreesPerSecond() * (1 + 1e-9)) {
        return MotionResult::kInvalid;
    }
    if (const auto refused = RefusesMotion()) {
        return *refused;
    }
    if (Motion(axis).moveRate != 0) {
        return MotionResult::kMoving;
    }
    RestHere();
    const double now = clock_.NowUtc();
    AxisMotion& motion = Motion(axis);
    motion.guideRate = Radians(degreesPerSecond) * settings_.timeScale;
    motion.guideStart = now;
    // Rate and duration scale oppositely, so the angle stays the same: at time scale 10, a 1 s
    // pulse runs ten times as fast for 0.1 clock seconds.
    motion.guideEnd = now + seconds / settings_.timeScale;
    homing_ = false;
    return MotionResult::kStarted;
}

bool Mount::IsPulseGuiding(Axis axis) const {
    // A pulse at a guide rate of 0 still runs its time, as on a mount.
    return clock_.NowUtc() < Motion(axis).guideEnd;
}

bool Mount::IsPulseGuiding() const {
    return IsPulseGuiding(Axis::kRightAscension) || IsPulseGuiding(Axis::kDeclination);
}

double Mount::GuideRate(Axis axis) const {
    return Degrees(guideRates_[static_cast<int>(axis)]);
}

bool Mount::SetGuideRate(Axis axis, double degreesPerSecond) {
    if (!std::isfinite(degreesPerSecond) || degreesPerSecond < 0 ||
        degreesPerSecond > SiderealDegreesPerSecond() * (1 + 1e-9)) {
        return false;
    }
    guideRates_[static_cast<int>(axis)] = Radians(degreesPerSecond);
    return true;
}

MotionResult Mount::FindHome() {
    if (parkRequested_) {
        return MotionResult::kParked;
    }
    StartSlew(PolePosition());
    // Set after `StartSlew`, which clears it. The place is the same as for parking, but without
    // the park flag the mount keeps tracking on arrival.
    homing_ = true;
    return MotionResult::kStarted;
}

bool Mount::AtHome() const {
    // Stays true until a goto, park, sync, stop, pulse or nonzero move clears the flag.
    return homing_ && !IsSlewing();
}

}  // namespace velno::sim
