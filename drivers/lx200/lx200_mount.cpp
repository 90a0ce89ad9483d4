#include "lx200/lx200_mount.h"

#include <chrono>
#include <cmath>

#include "common/civil_time.h"
#include "common/reply_reader.h"
#include "velno/driver.h"

namespace velno::lx200 {
namespace {

using drivers::Deadline;
using drivers::ReadOutcome;

/// Longest '#'-terminated reply we accept (":CM#" texts run to 33 bytes).
constexpr std::size_t kMaxReply = 96;
/// After the first byte of a variable reply, the rest follows at line speed;
/// a mount that stays quiet this long has nothing more to say.
constexpr int kQuietMilliseconds = 500;
/// How long the connection check waits for ":GA#" beyond four times what
/// ":GR#" took.
constexpr int kAltAzProbeMilliseconds = 1000;

/// Reads the rest of a variable reply through `terminator`, ending early when
/// the line has been quiet for kQuietMilliseconds.
bool DrainThrough(char terminator, const Deadline& limit) {
    char byte = 0;
    for (std::size_t count = 0; count < kMaxReply; ++count) {
        if (!drivers::ReadByte(Deadline::Within(limit, kQuietMilliseconds), byte)) {
            return false;
        }
        if (byte == terminator) {
            return true;
        }
    }
    return false;
}

}  // namespace

Lx200Mount::Lx200Mount(const Lx200Settings& settings) : settings_(settings) {}

std::string Lx200Mount::Cmd(std::string_view letters, std::string_view argument) const {
    return Command(letters, argument, CommandStyle{settings_.spaceAfterLetters});
}

bool Lx200Mount::Send(std::string_view command, int timeout) {
    if (!line_.Regain(timeout)) {
        return false;
    }
    if (!drivers::SendCommand(command)) {
        line_.Lose();  // part of it may have gone out and be answered
        return false;
    }
    return true;
}

bool Lx200Mount::Query(std::string_view command, int timeout, std::string& reply,
                       std::optional<int> windowMilliseconds) {
    return Ask(command, timeout, reply, windowMilliseconds) == ReadOutcome::Complete;
}

std::optional<ReadOutcome> Lx200Mount::Ask(std::string_view command, int timeout,
                                           std::string& reply,
                                           std::optional<int> windowMilliseconds) {
    reply.clear();
    if (!Send(command, timeout)) {
        return std::nullopt;
    }
    const Deadline full(timeout);
    const Deadline deadline =
        windowMilliseconds ? Deadline::Within(full, *windowMilliseconds) : full;
    const ReadOutcome outcome = drivers::ReadThrough('#', kMaxReply, deadline, reply);
    if (outcome != ReadOutcome::Complete) {
        line_.Lose();
    }
    return outcome;
}

std::optional<double> Lx200Mount::QueryAngle(std::string_view letters, Parser parse, int timeout,
                                             std::string& reply) {
    if (!Query(Cmd(letters), timeout, reply)) {
        return std::nullopt;
    }
    const std::optional<double> angle = parse(reply);
    if (!angle) {
        line_.Lose();
    }
    return angle;
}

bool Lx200Mount::Set(const std::string& command, int timeout) {
    char answer = 0;
    if (!Send(command, timeout) || !drivers::ReadByte(Deadline(timeout), answer)) {
        line_.Lose();
        return false;
    }
    if (answer != '1' && answer != '0') {
        line_.Lose();
    }
    return answer == '1';
}

bool Lx200Mount::RefreshPrecision(int timeout) {
    std::string reply;
    if (!QueryAngle("GR", ParseRightAscension, timeout, reply)) {
        return false;
    }
    precision_ = PrecisionOfRightAscension(reply);
    return precision_.has_value();
}

void Lx200Mount::ProbeAltAz(int timeout, int probeMilliseconds) {
    std::string reply;
    answersAltAz_ =
        Query(Cmd("GA"), timeout, reply, probeMilliseconds) && ParseDeclination(reply).has_value();
    if (!answersAltAz_) {
        line_.Lose();  // an answer may still be on its way
    }
}

bool Lx200Mount::Connect(int timeout) {
    // ":GR#" rather than the ACK byte: every LX200-compatible answers it, and
    // its length tells the precision.
    const auto asked = std::chrono::steady_clock::now();
    if (!RefreshPrecision(timeout)) {
        return false;
    }
    const auto answerTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    if (*precision_ == Precision::Low && settings_.preferHighPrecision) {
        // ":U#" toggles and has no reply; a mount that ignores it stays low.
        if (Send(Cmd("U"), timeout)) {
            RefreshPrecision(timeout);
        }
    }
    // Mounts without an altitude axis reading (several LX200 emulations)
    // ignore ":GA#". One short question settles it for the session, so that
    // a host asking Alt/Az does not wait out a time-out at every read: a
    // mount answers ":GA#" about as fast as it answered ":GR#".
    ProbeAltAz(timeout, kAltAzProbeMilliseconds + 4 * static_cast<int>(answerTime.count()));
    return true;
}

bool Lx200Mount::ReadRightAscensionDeclination(double& raDegrees, double& decDegrees, int timeout) {
    std::string reply;
    const std::optional<double> ra = QueryAngle("GR", ParseRightAscension, timeout, reply);
    if (!ra) {
        return false;
    }
    // The handbox user may toggle the precision at any time; follow it.
    precision_ = PrecisionOfRightAscension(reply);
    const std::optional<double> dec = QueryAngle("GD", ParseDeclination, timeout, reply);
    if (!dec) {
        return false;
    }
    raDegrees = *ra;
    decDegrees = *dec;
    return true;
}

bool Lx200Mount::ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout) {
    if (!answersAltAz_) {
        return false;
    }
    std::string reply;
    const std::optional<double> alt = QueryAngle("GA", ParseDeclination, timeout, reply);
    if (!alt) {
        return false;
    }
    const std::optional<double> az = QueryAngle("GZ", ParseAzimuth, timeout, reply);
    if (!az) {
        return false;
    }
    altDegrees = *alt;
    azDegrees = *az;
    return true;
}

bool Lx200Mount::IsPosition(double raDegrees, double decDegrees) {
    return std::isfinite(raDegrees) && std::isfinite(decDegrees) && std::fabs(decDegrees) <= 90.0;
}

bool Lx200Mount::SendTarget(const Target& target, int timeout) {
    // Check the precision afresh: ":Sr"/":Sd" in the wrong form are refused.
    if (!RefreshPrecision(timeout)) {
        return false;
    }
    return Set(Cmd("Sr", FormatRightAscension(target.raDegrees, *precision_)), timeout) &&
           Set(Cmd("Sd", FormatDeclination(target.decDegrees, *precision_)), timeout);
}

std::optional<char> Lx200Mount::AskFirstByte(const std::string& command, int timeout) {
    char first = 0;
    if (!Send(command, timeout) || !drivers::ReadByte(Deadline(timeout), first)) {
        line_.Lose();
        return std::nullopt;
    }
    return first;
}

void Lx200Mount::TakeTextThrough(char terminator, int timeout) {
    if (!DrainThrough(terminator, Deadline(timeout))) {
        line_.Lose();
    }
}

int Lx200Mount::Slew(double raDegrees, double decDegrees, int timeout) {
    if (park_.RefusesGotos()) {
        return 0;
    }
    if (!IsPosition(raDegrees, decDegrees)) {
        return 0;
    }
    const Target target{raDegrees, decDegrees};
    if (!SendTarget(target, timeout)) {
        return 0;
    }
    target_ = target;
    const std::optional<char> first = AskFirstByte(Cmd("MS"), timeout);
    if (!first) {
        return 0;
    }
    switch (ClassifySlewReply(*first)) {
        case SlewStart::Started:
            return 1;
        case SlewStart::BelowHorizon:
        case SlewStart::AboveHighLimit:
            // The reason follows as text up to '#'; take it off the line.
            TakeTextThrough('#', timeout);
            return -1;
        case SlewStart::Unrecognised:
            break;
    }
    line_.Lose();
    return 0;
}

bool Lx200Mount::Sync(int timeout) {
    return target_ && SyncOnTarget(*target_, timeout);
}

bool Lx200Mount::SyncOn(double raDegrees, double decDegrees, int timeout) {
    if (!IsPosition(raDegrees, decDegrees)) {
        return false;
    }
    // The goto target stays what it was: DriverSync still means the last goto.
    return SyncOnTarget(Target{raDegrees, decDegrees}, timeout);
}

bool Lx200Mount::SyncOnTarget(const Target& target, int timeout) {
    if (park_.RefusesGotos() || !SendTarget(target, timeout)) {
        return false;
    }
    std::string reply;
    // The reply names what was synced; its text differs between products.
    return Query(Cmd("CM"), timeout, reply);
}

bool Lx200Mount::SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                         int timeout) {
    if (!std::isfinite(latitudeDegrees) || !std::isfinite(eastLongitudeDegrees) ||
        std::fabs(latitudeDegrees) > 90.0 || !drivers::IsPlausibleUtcOffset(utcOffsetMinutes)) {
        return false;
    }
    utcOffsetMinutes_ = utcOffsetMinutes;
    const SiteCommands commands =
        ComposeSiteCommands(latitudeDegrees, eastLongitudeDegrees, settings_.longitudeForm,
                            CommandStyle{settings_.spaceAfterLetters});
    return Set(commands.longitude, timeout) && Set(commands.latitude, timeout);
}

bool Lx200Mount::SetDate(const std::string& command, int timeout) {
    const std::optional<char> first = AskFirstByte(command, timeout);
    if (first != '1') {
        if (first && first != '0') {
            line_.Lose();
        }
        return false;
    }
    // A valid date is followed by two '#'-terminated texts ("Updating
    // planetary data", then blanks) on most products and by nothing on some.
    if (DrainThrough('#', Deadline(timeout))) {
        TakeTextThrough('#', timeout);
    }
    return true;
}

bool Lx200Mount::SetClock(int timeout) {
    const std::int64_t now = drivers::CurrentUnixSeconds();
    const int offset = utcOffsetMinutes_.value_or(drivers::ComputerUtcOffsetMinutes(now));
    const ClockCommands commands =
        ComposeClockCommands(now, offset, CommandStyle{settings_.spaceAfterLetters});
    return Set(commands.zone, timeout) && Set(commands.time, timeout) &&
           SetDate(commands.date, timeout);
}

bool Lx200Mount::AbortSlew() {
    // ":Q#" has no reply, so it goes out at once, even while the line waits
    // to be trusted again: stopping the mount comes before a quiet line.
    if (!drivers::SendCommand(Cmd("Q"))) {
        line_.Lose();  // part of it may have gone out
        return false;
    }
    park_.Stop();
    return true;
}

bool Lx200Mount::IsSlewing(bool& slewing, int timeout) {
    if (!answersDistanceBars_) {
        return false;
    }
    std::string reply;
    const std::optional<ReadOutcome> outcome = Ask(Cmd("D"), timeout, reply);
    if (outcome == ReadOutcome::TimedOut && reply.empty()) {
        // Not every compatible has the distance bars; asking again would
        // cost a time-out at every call.
        answersDistanceBars_ = false;
        return false;
    }
    if (outcome != ReadOutcome::Complete) {
        return false;
    }
    const std::optional<bool> bars = ParseDistanceBars(reply);
    if (!bars) {
        line_.Lose();
        return false;
    }
    slewing = *bars;
    if (!slewing && park_.Parking()) {
        park_.Arrive();
    }
    return true;
}

bool Lx200Mount::Park(int timeout) {
    if (!namesProduct_) {
        std::string reply;
        const std::optional<ReadOutcome> outcome = Ask(Cmd("GVP"), timeout, reply);
        if (outcome == ReadOutcome::TimedOut && reply.empty()) {
            namesProduct_ = false;
        } else if (outcome == ReadOutcome::Complete) {
            namesProduct_ = true;
        }
    }
    if (namesProduct_ != std::optional<bool>(true) || !Send(Cmd("hP"), timeout)) {
        return false;
    }
    if (!park_.Parked()) {
        park_.Start();
    }
    return true;
}

}  // namespace velno::lx200
