// The mount's motion model: each axis moves towards its target at the slew
// rate, independently, the right-ascension axis the short way round.
#include "sim/mount.h"

#include <algorithm>
#include <cmath>

namespace velno::sim {
namespace {

// Where one axis stands `elapsed` seconds into a move of `delta` radians.
double AxisPosition(double start, double delta, double rate, double elapsed) {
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
    slewFrom_ = slewTo_ = zenith;
    slewStart_ = clock_.NowUtc();
}

double Mount::Now() const {
    return clock_.NowUtc() + clockOffset_;
}

void Mount::SetNow(double utc) {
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
    if (!(settings.slewRateDegreesPerSecond > 0) ||
        !std::isfinite(settings.slewRateDegreesPerSecond)) {
        settings.slewRateDegreesPerSecond = MountSettings().slewRateDegreesPerSecond;
    }
    return settings;
}

bool Mount::IsValid(const Equatorial& position) {
    return std::isfinite(position.ra) && std::isfinite(position.dec) &&
           std::fabs(position.dec) <= kPi / 2;
}

double Mount::SlewDuration() const {
    const double raDelta = std::fabs(SignedAngle(slewTo_.ra - slewFrom_.ra));
    const double decDelta = std::fabs(slewTo_.dec - slewFrom_.dec);
    return std::max(raDelta, decDelta) / Radians(settings_.slewRateDegreesPerSecond);
}

Equatorial Mount::PositionAtClock(double clockTime) const {
    const double elapsed = clockTime - slewStart_;
    if (elapsed >= SlewDuration()) {
        return slewTo_;
    }
    const double rate = Radians(settings_.slewRateDegreesPerSecond);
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

GotoResult Mount::Goto(const Equatorial& target) {
    if (!IsValid(target)) {
        return GotoResult::kInvalid;
    }
    const Equatorial normalized{NormalizeAngle(target.ra), target.dec};
    if (ToHorizontal(normalized, site_, Now()).alt < settings_.horizonAltitude) {
        return GotoResult::kBelowHorizon;
    }
    const double now = clock_.NowUtc();
    slewFrom_ = PositionAtClock(now);
    slewTo_ = normalized;
    slewStart_ = now;
    return GotoResult::kStarted;
}

bool Mount::IsSlewing() const {
    return clock_.NowUtc() - slewStart_ < SlewDuration();
}

bool Mount::Sync(const Equatorial& position) {
    if (!IsValid(position)) {
        return false;
    }
    slewFrom_ = slewTo_ = Equatorial{NormalizeAngle(position.ra), position.dec};
    slewStart_ = clock_.NowUtc();
    return true;
}

void Mount::Stop() {
    const double now = clock_.NowUtc();
    slewFrom_ = slewTo_ = PositionAtClock(now);
    slewStart_ = now;
}

}  // namespace velno::sim
