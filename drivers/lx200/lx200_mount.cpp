#include "lx200/lx200_mount.h"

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

bool Lx200Mount::Query(std::string_view command, int timeout, std::string& reply) {
    reply.clear();
    if (!drivers::SendCommand(command)) {
        return false;
    }
    return drivers::ReadThrough('#', kMaxReply, Deadline(timeout), reply) == ReadOutcome::Complete;
}

bool Lx200Mount::Set(const std::string& command) {
    char reply[2] = {};
    return VelnoExecuteCommand(command.c_str(), 1, reply) == 1 && reply[0] == '1';
}

bool Lx200Mount::RefreshPrecision(int timeout) {
    std::string reply;
    if (!Query(Cmd("GR"), timeout, reply)) {
        return false;
    }
    precision_ = PrecisionOfRightAscension(reply);
    return precision_.has_value();
}

bool Lx200Mount::Connect(int timeout) {
    // ":GR#" rather than the ACK byte: every LX200-compatible answers it, and
    // its length tells the precision.
    if (!RefreshPrecision(timeout)) {
        return false;
    }
    if (*precision_ == Precision::Low && settings_.preferHighPrecision) {
        // ":U#" toggles and has no reply; a mount that ignores it stays low.
        if (drivers::SendCommand(Cmd("U"))) {
            RefreshPrecision(timeout);
        }
    }
    return true;
}

bool Lx200Mount::ReadRightAscensionDeclination(double& raDegrees, double& decDegrees, int timeout) {
    std::string reply;
    if (!Query(Cmd("GR"), timeout, reply)) {
        return false;
    }
    const std::optional<double> ra = ParseRightAscension(reply);
    if (!ra) {
        return false;
    }
    // The handbox user may toggle the precision at any time; follow it.
    precision_ = PrecisionOfRightAscension(reply);
    if (!Query(Cmd("GD"), timeout, reply)) {
        return false;
    }
    const std::optional<double> dec = ParseDeclination(reply);
    if (!dec) {
        return false;
    }
    raDegrees = *ra;
    decDegrees = *dec;
    return true;
}

bool Lx200Mount::ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout) {
    std::string reply;
    if (!Query(Cmd("GA"), timeout, reply)) {
        return false;
    }
    const std::optional<double> alt = ParseDeclination(reply);
    if (!alt) {
        return false;
    }
    if (!Query(Cmd("GZ"), timeout, reply)) {
        return false;
    }
    const std::optional<double> az = ParseAzimuth(reply);
    if (!az) {
        return false;
    }
    altDegrees = *alt;
    azDegrees = *az;
    return true;
}

bool Lx200Mount::SendTarget(const Target& target, int timeout) {
    // Check the precision afresh: ":Sr"/":Sd" in the wrong form are refused.
    if (!RefreshPrecision(timeout)) {
        return false;
    }
    return Set(Cmd("Sr", FormatRightAscension(target.raDegrees, *precision_))) &&
           Set(Cmd("Sd", FormatDeclination(target.decDegrees, *precision_)));
}

int Lx200Mount::Slew(double raDegrees, double decDegrees, int timeout) {
    if (!std::isfinite(raDegrees) || !std::isfinite(decDegrees) || std::fabs(decDegrees) > 90.0) {
        return 0;
    }
    const Target target{raDegrees, decDegrees};
    if (!SendTarget(target, timeout)) {
        return 0;
    }
    target_ = target;
    const Deadline deadline(timeout);
    char first = 0;
    if (!drivers::SendCommand(Cmd("MS")) || !drivers::ReadByte(deadline, first)) {
        return 0;
    }
    switch (ClassifySlewReply(first)) {
        case SlewStart::Started:
            return 1;
        case SlewStart::BelowHorizon:
        case SlewStart::AboveHighLimit:
            // The reason follows as text up to '#'; take it off the line.
            DrainThrough('#', deadline);
            return -1;
        case SlewStart::Unrecognised:
            break;
    }
    DrainThrough('#', deadline);
    return 0;
}

bool Lx200Mount::Sync(int timeout) {
    if (!target_ || !SendTarget(*target_, timeout)) {
        return false;
    }
    std::string reply;
    // The reply names what was synced; its text differs between products.
    return Query(Cmd("CM"), timeout, reply);
}

bool Lx200Mount::SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                         int timeout) {
    (void)timeout;  // each setter waits for its one-byte answer within the session's time-out
    if (!std::isfinite(latitudeDegrees) || !std::isfinite(eastLongitudeDegrees) ||
        std::fabs(latitudeDegrees) > 90.0 || !drivers::IsPlausibleUtcOffset(utcOffsetMinutes)) {
        return false;
    }
    utcOffsetMinutes_ = utcOffsetMinutes;
    const SiteCommands commands =
        ComposeSiteCommands(latitudeDegrees, eastLongitudeDegrees, settings_.longitudeForm,
                            CommandStyle{settings_.spaceAfterLetters});
    return Set(commands.longitude) && Set(commands.latitude);
}

bool Lx200Mount::SetDate(const std::string& command, int timeout) {
    const Deadline deadline(timeout);
    char first = 0;
    if (!drivers::SendCommand(command) || !drivers::ReadByte(deadline, first) || first != '1') {
        return false;
    }
    // A valid date is followed by two '#'-terminated texts ("Updating
    // planetary data", then blanks) on most products and by nothing on some.
    if (DrainThrough('#', deadline)) {
        DrainThrough('#', deadline);
    }
    return true;
}

bool Lx200Mount::SetClock(int timeout) {
    const std::int64_t now = drivers::CurrentUnixSeconds();
    const int offset = utcOffsetMinutes_.value_or(drivers::ComputerUtcOffsetMinutes(now));
    const ClockCommands commands =
        ComposeClockCommands(now, offset, CommandStyle{settings_.spaceAfterLetters});
    return Set(commands.zone) && Set(commands.time) && SetDate(commands.date, timeout);
}

}  // namespace velno::lx200
