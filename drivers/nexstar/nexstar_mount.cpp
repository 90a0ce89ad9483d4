#include "nexstar/nexstar_mount.h"

#include <cmath>

#include "base/angles.h"
#include "base/civil_time.h"
#include "common/reply_reader.h"
#include "velno/driver.h"

namespace velno::nexstar {
namespace {

/// A goto the hand controller reports as finished at once counts as done
/// when the mount is this close to the target.
constexpr double kArrivedDegrees = 0.1;

bool AtLeast(const Version& version, const Version& wanted) {
    return version.AtLeast(wanted.major, wanted.minor);
}

}  // namespace

bool NexStarMount::Resynchronise(int timeout) {
    if (line_.Trusted()) {
        return true;
    }
    if (!line_.Regain(timeout)) {
        return false;
    }
    // A quiet spell is no proof: a reply later than the spell still comes.
    // The echo is: the hand controller answers in order, so once it has
    // echoed the byte of this check (it changes from check to check),
    // nothing older is on its way.
    echo_ = echo_ >= 'z' || echo_ < 'a' ? 'a' : static_cast<char>(echo_ + 1);
    const char command[] = {'K', echo_};
    std::string reply;
    if (!drivers::SendCommand(std::string_view(command, sizeof command)) ||
        drivers::ReadExactly(2, drivers::Deadline(timeout), reply) !=
            drivers::ReadOutcome::Complete ||
        reply != std::string{echo_, '#'}) {
        line_.Lose();
        return false;
    }
    return true;
}

bool NexStarMount::Exchange(std::string_view command, std::size_t replyLength, int timeout,
                            std::string& reply) {
    reply.clear();
    if (!Resynchronise(timeout)) {
        return false;
    }
    if (!drivers::SendCommand(command) ||
        drivers::ReadExactly(replyLength, drivers::Deadline(timeout), reply) !=
            drivers::ReadOutcome::Complete ||
        reply.back() != '#') {
        line_.Lose();
        return false;
    }
    return true;
}

bool NexStarMount::ExchangeForHash(std::string_view command, int timeout) {
    std::string reply;
    return Exchange(command, 1, timeout, reply);
}

std::optional<bool> NexStarMount::AskFlag(char letter, int timeout) {
    std::string reply;
    if (!Exchange(std::string_view(&letter, 1), 2, timeout, reply)) {
        return std::nullopt;
    }
    return Parsed(reply, ParseFlagReply);
}

std::optional<int> NexStarMount::AskTrackingMode(int timeout) {
    std::string reply;
    if (!Exchange("t", 2, timeout, reply)) {
        return std::nullopt;
    }
    return Parsed(reply, ParseTrackingModeReply);
}

bool NexStarMount::SetTrackingMode(int mode, int timeout) {
    const char command[] = {'T', static_cast<char>(mode)};
    return ExchangeForHash(std::string_view(command, sizeof command), timeout);
}

std::optional<double> NexStarMount::Latitude(int timeout) {
    if (latitudeDegrees_) {
        return latitudeDegrees_;
    }
    std::string reply;
    if (!Exchange("w", 9, timeout, reply)) {
        return std::nullopt;
    }
    latitudeDegrees_ = Parsed(reply, ParseLocationLatitude);
    return latitudeDegrees_;
}

std::optional<HandsetClock> NexStarMount::AskClock(int timeout) {
    std::string reply;
    if (!AtLeast(version_, kSiteAndTimeVersion) || !Exchange("h", 9, timeout, reply)) {
        return std::nullopt;
    }
    return Parsed(reply, ParseTimeReply);
}

bool NexStarMount::ReadSite(double& latitudeDegrees, double& eastLongitudeDegrees,
                            int& utcOffsetMinutes, int timeout) {
    std::string reply;
    if (!AtLeast(version_, kSiteAndTimeVersion) || !Exchange("w", 9, timeout, reply)) {
        return false;
    }
    const std::optional<Site> site = Parsed(reply, ParseLocationReply);
    const std::optional<HandsetClock> clock = site ? AskClock(timeout) : std::nullopt;
    if (!clock) {
        return false;
    }
    latitudeDegrees_ = site->latitude;
    latitudeDegrees = site->latitude;
    eastLongitudeDegrees = site->eastLongitude;
    utcOffsetMinutes = clock->offsetMinutesEast;
    return true;
}

bool NexStarMount::ReadClock(double& utcSeconds, int timeout) {
    const std::optional<HandsetClock> clock = AskClock(timeout);
    if (!clock) {
        return false;
    }
    utcSeconds = static_cast<double>(clock->unixSecondsUtc);
    return true;
}

bool NexStarMount::ReadVersion(int timeout) {
    std::string reply;
    if (!Resynchronise(timeout)) {
        return false;
    }
    const drivers::Deadline deadline(timeout);
    // Celestron answers two binary bytes and '#'; SkyWatcher's hand
    // controllers six hex digits and '#'.
    if (!drivers::SendCommand("V") ||
        drivers::ReadExactly(3, deadline, reply) != drivers::ReadOutcome::Complete ||
        (reply[2] != '#' &&
         drivers::ReadExactly(7, deadline, reply) != drivers::ReadOutcome::Complete)) {
        line_.Lose();
        return false;
    }
    const std::optional<Version> version = Parsed(reply, ParseVersionReply);
    if (!version) {
        return false;
    }
    version_ = *version;
    return true;
}

bool NexStarMount::Connect(int timeout) {
    std::string reply;
    if (!Exchange("Kx", 2, timeout, reply) || reply != "x#") {
        return false;
    }
    return ReadVersion(timeout);
}

bool NexStarMount::ReadRightAscensionDeclination(double& raDegrees, double& decDegrees,
                                                 int timeout) {
    std::string reply;
    const bool precise = Precise();
    if (!Exchange(precise ? "e" : "E", precise ? 18 : 10, timeout, reply)) {
        return false;
    }
    const std::optional<AnglePair> axes = Parsed(reply, ParsePairReply);
    if (!axes) {
        return false;
    }
    const Equatorial position = EquatorialFromAxes(axes->first, axes->second);
    raDegrees = position.raDegrees;
    decDegrees = position.decDegrees;
    return true;
}

bool NexStarMount::ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout) {
    std::string reply;
    const bool precise = AtLeast(version_, kPreciseAltAzVersion);
    if (!Exchange(precise ? "z" : "Z", precise ? 18 : 10, timeout, reply)) {
        return false;
    }
    const std::optional<AnglePair> axes = Parsed(reply, ParsePairReply);
    if (!axes) {
        return false;
    }
    azDegrees = axes->first;
    altDegrees = SignedAngle(axes->second);
    return true;
}

bool NexStarMount::IsPosition(double raDegrees, double decDegrees) {
    return std::isfinite(raDegrees) && std::isfinite(decDegrees) && std::fabs(decDegrees) <= 90.0;
}

int NexStarMount::Slew(double raDegrees, double decDegrees, int timeout) {
    if (park_.RefusesGotos()) {
        return 0;
    }
    if (!IsPosition(raDegrees, decDegrees)) {
        return 0;
    }
    if (!StopMotion(timeout)) {
        return 0;
    }
    // An unaligned hand controller ignores gotos: say so as a failure, not
    // as an unreachable target.
    if (AskFlag('J', timeout) != std::optional<bool>(true)) {
        return 0;
    }
    const std::string command = Precise() ? PrecisePairCommand('r', raDegrees, decDegrees)
                                          : PairCommand('R', raDegrees, decDegrees);
    if (!ExchangeForHash(command, timeout)) {
        return 0;
    }
    target_ = Target{raDegrees, decDegrees};
    motion_.GotoStarted();
    pierSide_.reset();  // the goto may flip the mount
    const std::optional<bool> moving = AskFlag('L', timeout);
    if (!moving) {
        return 0;
    }
    if (*moving) {
        return 1;
    }
    motion_.GotoEnded();
    // Not moving: either already at the target, or the target was refused.
    double ra = 0.0;
    double dec = 0.0;
    if (!ReadRightAscensionDeclination(ra, dec, timeout)) {
        return 0;
    }
    return velno::SeparationDegrees(ra, dec, raDegrees, decDegrees) <= kArrivedDegrees ? 1 : -1;
}

bool NexStarMount::Sync(int timeout) {
    return target_ && SyncOn(target_->raDegrees, target_->decDegrees, timeout);
}

bool NexStarMount::SyncOn(double raDegrees, double decDegrees, int timeout) {
    if (park_.RefusesGotos() || !AtLeast(version_, kSyncVersion) ||
        !IsPosition(raDegrees, decDegrees)) {
        return false;
    }
    pierSide_.reset();
    // Always the precise form: every firmware with a sync has it.
    return ExchangeForHash(PrecisePairCommand('s', raDegrees, decDegrees), timeout);
}

bool NexStarMount::SetSite(double latitudeDegrees, double eastLongitudeDegrees,
                           int utcOffsetMinutes, int timeout) {
    if (!std::isfinite(latitudeDegrees) || !std::isfinite(eastLongitudeDegrees) ||
        std::fabs(latitudeDegrees) > 90.0 || !velno::IsPlausibleUtcOffset(utcOffsetMinutes) ||
        !AtLeast(version_, kSiteAndTimeVersion)) {
        return false;
    }
    utcOffsetMinutes_ = utcOffsetMinutes;
    latitudeDegrees_.reset();  // whatever the mount holds now, "w" tells
    if (!ExchangeForHash(RecordCommand('W', LocationRecord(latitudeDegrees, eastLongitudeDegrees)),
                         timeout)) {
        return false;
    }
    latitudeDegrees_ = latitudeDegrees;
    return true;
}

bool NexStarMount::SetClock(int timeout) {
    if (!AtLeast(version_, kSiteAndTimeVersion)) {
        return false;
    }
    const std::int64_t now = velno::CurrentUnixSeconds();
    const int offset = utcOffsetMinutes_.value_or(velno::ComputerUtcOffsetMinutes(now));
    return ExchangeForHash(RecordCommand('H', TimeRecord(now, offset)), timeout);
}

bool NexStarMount::SendStop(std::string_view command, int timeout) {
    return line_.Trusted() ? ExchangeForHash(command, timeout)
                           // Stopping comes before a quiet line: the hand controller
                           // answers in order, so the echo check proves the stop was taken.
                           : drivers::SendCommand(command) && Resynchronise(timeout);
}

bool NexStarMount::AbortSlew(int timeout) {
    const bool taken = SendStop("M", timeout) && StopMotion(timeout);
    if (taken) {
        park_.Stop();
        motion_.GotoEnded();
        pierSide_.reset();
    }
    return taken;
}

bool NexStarMount::IsSlewing(bool& slewing, int timeout) {
    const std::optional<bool> moving = AskFlag('L', timeout);
    if (!moving) {
        return false;
    }
    if (!*moving) {
        motion_.GotoEnded();
    }
    if (!*moving && park_.Parking()) {
        // At the park position: were it to go on tracking, the sky would
        // carry it away from there.
        if (!SetTrackingMode(kTrackingOff, timeout)) {
            return false;
        }
        park_.Arrive();
    }
    slewing = *moving || motion_.AnyAxisMoving();
    return true;
}

bool NexStarMount::Park(int timeout) {
    if (park_.RefusesGotos()) {
        return true;  // parked, or on its way there
    }
    if (!AtLeast(version_, kParkVersion) || AskFlag('J', timeout) != std::optional<bool>(true) ||
        !StopMotion(timeout)) {
        return false;
    }
    const std::optional<int> mode = AskTrackingMode(timeout);
    const std::optional<double> latitude = mode ? Latitude(timeout) : std::nullopt;
    if (!latitude) {
        return false;
    }
    // The pole: altitude = |latitude|, due north (or south below the equator).
    const double azimuth = *latitude >= 0.0 ? 0.0 : 180.0;
    if (!ExchangeForHash(PrecisePairCommand('b', azimuth, std::fabs(*latitude)), timeout)) {
        return false;
    }
    trackingBeforePark_ = *mode;
    trackingMode_ = kTrackingOff;  // once there
    pierSide_.reset();
    park_.Start();
    return true;
}

bool NexStarMount::Unpark(int timeout) {
    if (!AtLeast(version_, kParkVersion)) {
        return false;
    }
    if (park_.Parking() && !ExchangeForHash("M", timeout)) {
        return false;  // still on its way to the park position
    }
    if (!park_.RefusesGotos()) {
        const std::optional<int> mode = AskTrackingMode(timeout);
        if (!mode) {
            return false;
        }
        if (*mode != kTrackingOff) {
            return true;  // tracking: not parked
        }
    }
    int resume = trackingBeforePark_;
    if (resume == kTrackingOff) {
        const std::optional<double> latitude = Latitude(timeout);
        if (!latitude) {
            return false;
        }
        resume = *latitude >= 0.0 ? kTrackingEqNorth : kTrackingEqSouth;
    }
    if (!SetTrackingMode(resume, timeout)) {
        return false;
    }
    trackingMode_ = resume;
    park_.Release();
    trackingBeforePark_ = kTrackingOff;
    return true;
}

}  // namespace velno::nexstar
