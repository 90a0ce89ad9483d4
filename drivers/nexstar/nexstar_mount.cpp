#include "nexstar/nexstar_mount.h"

#include <cmath>
#include <vector>

#include "common/angles.h"
#include "common/civil_time.h"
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

bool NexStarMount::Exchange(std::string_view command, int replyLength, std::string& reply) {
    std::vector<char> buffer(static_cast<std::size_t>(replyLength));
    if (VelnoExecuteBinaryCommand(command.data(), static_cast<int>(command.size()), replyLength,
                                  buffer.data()) != 1) {
        return false;
    }
    reply.assign(buffer.begin(), buffer.end());
    return true;
}

bool NexStarMount::ExchangeForHash(std::string_view command) {
    std::string reply;
    return Exchange(command, 1, reply) && reply == "#";
}

std::optional<bool> NexStarMount::AskFlag(char letter) {
    std::string reply;
    if (!Exchange(std::string_view(&letter, 1), 2, reply)) {
        return std::nullopt;
    }
    return ParseFlagReply(reply);
}

bool NexStarMount::ReadVersion(int timeout) {
    std::string reply;
    if (!Exchange("V", 3, reply)) {
        return false;
    }
    if (reply[2] != '#') {
        // SkyWatcher's hand controllers answer six hex digits and '#'.
        const drivers::Deadline deadline(timeout);
        char byte = 0;
        while (reply.size() < 7 && drivers::ReadByte(deadline, byte)) {
            reply.push_back(byte);
        }
    }
    const std::optional<Version> version = ParseVersionReply(reply);
    if (!version) {
        return false;
    }
    version_ = *version;
    return true;
}

bool NexStarMount::Connect(int timeout) {
    std::string reply;
    if (!Exchange("Kx", 2, reply) || reply != "x#") {
        return false;
    }
    return ReadVersion(timeout);
}

bool NexStarMount::ReadRightAscensionDeclination(double& raDegrees, double& decDegrees) {
    std::string reply;
    const bool precise = Precise();
    if (!Exchange(precise ? "e" : "E", precise ? 18 : 10, reply)) {
        return false;
    }
    const std::optional<AnglePair> axes = ParsePairReply(reply);
    if (!axes) {
        return false;
    }
    const Equatorial position = EquatorialFromAxes(axes->first, axes->second);
    raDegrees = position.raDegrees;
    decDegrees = position.decDegrees;
    return true;
}

bool NexStarMount::ReadAltitudeAzimuth(double& altDegrees, double& azDegrees) {
    std::string reply;
    const bool precise = AtLeast(version_, kPreciseAltAzVersion);
    if (!Exchange(precise ? "z" : "Z", precise ? 18 : 10, reply)) {
        return false;
    }
    const std::optional<AnglePair> axes = ParsePairReply(reply);
    if (!axes) {
        return false;
    }
    azDegrees = axes->first;
    altDegrees = SignedAngle(axes->second);
    return true;
}

int NexStarMount::Slew(double raDegrees, double decDegrees) {
    if (!std::isfinite(raDegrees) || !std::isfinite(decDegrees) || std::fabs(decDegrees) > 90.0) {
        return 0;
    }
    // An unaligned hand controller ignores gotos: say so as a failure, not
    // as an unreachable target.
    if (AskFlag('J') != std::optional<bool>(true)) {
        return 0;
    }
    const std::string command = Precise() ? PrecisePairCommand('r', raDegrees, decDegrees)
                                          : PairCommand('R', raDegrees, decDegrees);
    if (!ExchangeForHash(command)) {
        return 0;
    }
    target_ = Target{raDegrees, decDegrees};
    const std::optional<bool> moving = AskFlag('L');
    if (!moving) {
        return 0;
    }
    if (*moving) {
        return 1;
    }
    // Not moving: either already at the target, or the target was refused.
    double ra = 0.0;
    double dec = 0.0;
    if (!ReadRightAscensionDeclination(ra, dec)) {
        return 0;
    }
    return drivers::SeparationDegrees(ra, dec, raDegrees, decDegrees) <= kArrivedDegrees ? 1 : -1;
}

bool NexStarMount::Sync() {
    if (!target_ || !AtLeast(version_, kSyncVersion)) {
        return false;
    }
    return ExchangeForHash(PrecisePairCommand('s', target_->raDegrees, target_->decDegrees));
}

bool NexStarMount::SetSite(double latitudeDegrees, double eastLongitudeDegrees,
                           int utcOffsetMinutes) {
    if (!std::isfinite(latitudeDegrees) || !std::isfinite(eastLongitudeDegrees) ||
        std::fabs(latitudeDegrees) > 90.0 || !drivers::IsPlausibleUtcOffset(utcOffsetMinutes) ||
        !AtLeast(version_, kSiteAndTimeVersion)) {
        return false;
    }
    utcOffsetMinutes_ = utcOffsetMinutes;
    return ExchangeForHash(
        RecordCommand('W', LocationRecord(latitudeDegrees, eastLongitudeDegrees)));
}

bool NexStarMount::SetClock() {
    if (!AtLeast(version_, kSiteAndTimeVersion)) {
        return false;
    }
    const std::int64_t now = drivers::CurrentUnixSeconds();
    const int offset = utcOffsetMinutes_.value_or(drivers::ComputerUtcOffsetMinutes(now));
    return ExchangeForHash(RecordCommand('H', TimeRecord(now, offset)));
}

}  // namespace velno::nexstar
