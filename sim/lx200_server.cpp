// The LX200 command set on the mount model.
#include "sim/lx200_server.h"

#include <optional>

namespace velno::sim {
namespace {

using lx200::Precision;

constexpr char kSlewBar = 0x7F;
constexpr const char* kProductName = "Velno Simulator";
constexpr const char* kFirmwareVersion = "1.0";
// The reply to a valid `:SC`: '1' and two '#'-terminated 32-character
// sections, the first naming what the hand controller is doing.
constexpr const char* kDateAccepted =
    "1Updating Planetary Data         #                                #";
constexpr const char* kSyncReply = "Coordinates     matched         #";
constexpr const char* kBelowHorizon = "1Object Below Horizon#";
constexpr const char* kNotAPosition = "2Object Not Reachable#";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string Answer(bool ok) {
    return ok ? "1" : "0";
}

}  // namespace

Lx200Server::Lx200Server(Mount& mount, Precision precision)
    : mount_(mount), precision_(precision), target_(mount.Position()) {}

std::string Lx200Server::Receive(std::string_view bytes) {
    std::string replies;
    for (const lx200::Frame& frame : framer_.Feed(bytes)) {
        replies += Handle(frame);
    }
    return replies;
}

std::string Lx200Server::Handle(const lx200::Frame& frame) {
    if (frame.ack) {
        return "P";
    }
    const std::string_view command = frame.command;
    if (command == "U") {
        precision_ = precision_ == Precision::kHigh ? Precision::kLow : Precision::kHigh;
        return "";
    }
    if (command == "MS") {
        return Goto();
    }
    if (command == "CM") {
        mount_.Sync(target_);
        return kSyncReply;
    }
    if (command == "Q") {
        mount_.Stop();
        return "";
    }
    if (command == "D") {
        return mount_.IsSlewing() ? std::string{kSlewBar, '#'} : "#";
    }
    if (StartsWith(command, "G")) {
        return HandleGet(command);
    }
    if (StartsWith(command, "S")) {
        return HandleSet(command);
    }
    // Manual moves, rates, focuser, alignment modes, parking: accepted and
    // ignored; none of them answers.
    return "";
}

std::string Lx200Server::HandleGet(std::string_view command) {
    const Equatorial position = mount_.Position();
    const CivilTime local = CivilFromSeconds(mount_.LocalNow());
    if (command == "GR") {
        return lx200::FormatRa(Degrees(position.ra) / 15, precision_) + "#";
    }
    if (command == "GD") {
        return lx200::FormatSignedDegrees(Degrees(position.dec), precision_) + "#";
    }
    if (command == "Gr") {
        return lx200::FormatRa(Degrees(target_.ra) / 15, precision_) + "#";
    }
    if (command == "Gd") {
        return lx200::FormatSignedDegrees(Degrees(target_.dec), precision_) + "#";
    }
    if (command == "GA") {
        return lx200::FormatSignedDegrees(Degrees(mount_.AltAz().alt), precision_) + "#";
    }
    if (command == "GZ") {
        return lx200::FormatAzimuth(Degrees(mount_.AltAz().az), precision_) + "#";
    }
    if (command == "GS") {
        return lx200::FormatRa(Degrees(mount_.LocalSiderealTime()) / 15, Precision::kHigh) + "#";
    }
    if (command == "GL") {
        return lx200::FormatTime(local) + "#";
    }
    if (command == "GC") {
        return lx200::FormatDate(local) + "#";
    }
    if (command == "GG") {
        return lx200::FormatUtcOffset(mount_.UtcOffsetMinutes()) + "#";
    }
    if (command == "Gt") {
        return lx200::FormatLatitude(Degrees(mount_.GetSite().latitude)) + "#";
    }
    if (command == "Gg") {
        return lx200::FormatLongitude(Degrees(mount_.GetSite().longitude)) + "#";
    }
    if (command == "Gc") {
        return "24#";
    }
    if (command == "GM") {
        return "SIM#";
    }
    if (command == "GT") {
        return "60.1#";
    }
    if (command == "GVP") {
        return std::string(kProductName) + "#";
    }
    if (command == "GVN") {
        return std::string(kFirmwareVersion) + "#";
    }
    if (command == "GVD") {
        return "Jan 01 2026#";
    }
    if (command == "GVT") {
        return "00:00:00#";
    }
    if (command == "GVF") {
        return std::string(kProductName) + " " + kFirmwareVersion + "#";
    }
    return "";  // unknown: a real hand controller stays silent too
}

std::string Lx200Server::HandleSet(std::string_view command) {
    const std::string_view argument = command.substr(2);
    if (StartsWith(command, "Sr")) {
        const std::optional<double> hours = lx200::ParseRa(argument);
        if (hours) {
            target_.ra = Radians(*hours * 15);
        }
        return Answer(hours.has_value());
    }
    if (StartsWith(command, "Sd")) {
        const std::optional<double> degrees = lx200::ParseDec(argument);
        if (degrees) {
            target_.dec = Radians(*degrees);
        }
        return Answer(degrees.has_value());
    }
    if (StartsWith(command, "St")) {
        const std::optional<double> latitude = lx200::ParseLatitude(argument);
        Site site = mount_.GetSite();
        if (latitude) {
            site.latitude = Radians(*latitude);
        }
        return Answer(latitude && mount_.SetSite(site));
    }
    if (StartsWith(command, "Sg")) {
        const std::optional<double> longitude = lx200::ParseLongitude(argument);
        Site site = mount_.GetSite();
        if (longitude) {
            site.longitude = Radians(*longitude);
        }
        return Answer(longitude && mount_.SetSite(site));
    }
    if (StartsWith(command, "SG")) {
        // The zone changes, UTC does not: local time moves with the zone.
        const std::optional<int> minutesEast = lx200::ParseUtcOffset(argument);
        if (minutesEast) {
            mount_.SetUtcOffsetMinutes(*minutesEast);
        }
        return Answer(minutesEast.has_value());
    }
    if (StartsWith(command, "SL")) {
        return SetLocalTime(argument);
    }
    if (StartsWith(command, "SC")) {
        return SetLocalDate(argument);
    }
    return "0";  // a setter we do not model: refused, so the client knows
}

std::string Lx200Server::Goto() {
    switch (mount_.Goto(target_)) {
        case GotoResult::kStarted:
            return "0";
        case GotoResult::kBelowHorizon:
            return kBelowHorizon;
        case GotoResult::kInvalid:
            break;
    }
    return kNotAPosition;
}

std::string Lx200Server::SetLocalTime(std::string_view text) {
    const std::optional<CivilTime> time = lx200::ParseTime(text);
    if (!time) {
        return "0";
    }
    CivilTime local = CivilFromSeconds(mount_.LocalNow());
    local.hour = time->hour;
    local.minute = time->minute;
    local.second = time->second;
    mount_.SetNow(SecondsFromCivil(local) - mount_.UtcOffsetMinutes() * 60.0);
    return "1";
}

std::string Lx200Server::SetLocalDate(std::string_view text) {
    const std::optional<CivilTime> date = lx200::ParseDate(text);
    if (!date) {
        return "0";
    }
    CivilTime local = CivilFromSeconds(mount_.LocalNow());
    local.year = date->year;
    local.month = date->month;
    local.day = date->day;
    mount_.SetNow(SecondsFromCivil(local) - mount_.UtcOffsetMinutes() * 60.0);
    return kDateAccepted;
}

}  // namespace velno::sim
