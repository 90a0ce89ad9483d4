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
constexpr const char* kParked = "2Telescope Parked#";

// The direction buttons' speeds other than the guide speed (which is the
// mount's guide rate) and the maximum (its slew rate): 16 times the sidereal
// rate to centre an object, one degree a second to find it.
constexpr double kCenteringTimesSidereal = 16;
constexpr double kFindDegreesPerSecond = 1.0;
// `:Mg<d>NNNN#` carries up to this many digits of milliseconds.
constexpr size_t kLongestPulseDigits = 5;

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
        return std::string(1, alignment_);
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
    if (command == "hP") {
        mount_.Park();  // the handbox answers nothing; `:D#` shows the way there
        return "";
    }
    if (HandleTracking(command)) {
        return "";
    }
    if (const std::optional<std::string> reply = HandleMotion(command)) {
        return *reply;
    }
    if (StartsWith(command, "G")) {
        return HandleGet(command);
    }
    if (StartsWith(command, "S")) {
        return HandleSet(command);
    }
    // Focuser, custom tracking (`:TM#`), sites: accepted and ignored; none
    // of them answers.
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
        return TrackingFrequency();
    }
    if (command == "GW") {
        return Status();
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
    if (command.size() < 2) {
        return "0";  // a lone "S": no setter at all
    }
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
        return SetUtcOffset(argument);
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
        case GotoResult::kParked:
            return kParked;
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

// The handbox keeps local time; the offset only says how to get UTC from it.
// So a new offset keeps the local time and moves the UTC it implies, and
// `:SG`, `:SL` and `:SC` give the same clock in whatever order they come.
std::string Lx200Server::SetUtcOffset(std::string_view text) {
    const std::optional<int> minutesEast = lx200::ParseUtcOffset(text);
    if (!minutesEast) {
        return "0";
    }
    const double local = mount_.LocalNow();
    mount_.SetUtcOffsetMinutes(*minutesEast);
    mount_.SetNow(local - *minutesEast * 60.0);
    return "1";
}

bool Lx200Server::HandleTracking(std::string_view command) {
    const bool alignment = command == "AP" || command == "AA" || command == "AL";
    const bool rate = command == "TQ" || command == "TL" || command == "TS";
    if (!alignment && !rate) {
        return false;
    }
    if (mount_.GetParkState() != ParkState::kUnparked) {
        return true;  // a parked handbox takes no new mode
    }
    if (alignment) {
        alignment_ = command[1];
    } else {
        rate_ = command == "TL"   ? TrackingRate::kLunar
                : command == "TS" ? TrackingRate::kSolar
                                  : TrackingRate::kSidereal;
    }
    ApplyTracking();
    return true;
}

void Lx200Server::ApplyTracking() {
    mount_.SetTracking(alignment_ == 'L' || !trackingEnabled_ ? TrackingRate::kOff : rate_);
}

// The mounts that switch tracking on and off answer '1' when done and '0'
// when refused (parked).
std::string Lx200Server::EnableTracking(bool on) {
    if (mount_.GetParkState() != ParkState::kUnparked) {
        return "0";
    }
    trackingEnabled_ = on;
    ApplyTracking();
    return "1";
}

std::optional<std::string> Lx200Server::HandleMotion(std::string_view command) {
    if (command.size() == 2 && command[0] == 'M' &&
        std::string_view("nsew").find(command[1]) != std::string_view::npos) {
        Move(command[1]);
        return "";
    }
    if (command.size() == 2 && command[0] == 'Q') {
        const bool declination = command[1] == 'n' || command[1] == 's';
        if (declination || command[1] == 'e' || command[1] == 'w') {
            mount_.MoveAxis(declination ? Axis::kDeclination : Axis::kRightAscension, 0);
            return "";
        }
    }
    if (StartsWith(command, "Mg")) {
        PulseGuide(command.substr(2));
        return "";
    }
    if (command.size() == 2 && command[0] == 'R') {
        SelectSpeed(command[1]);
        return "";
    }
    if (command == "Te" || command == "Td") {
        return EnableTracking(command == "Te");
    }
    if (command == "pS") {
        // The pier is on the side opposite to the sky the telescope sees.
        return mount_.Side() == PointingSide::kEast ? "West#" : "East#";
    }
    if (command == "hF") {
        mount_.FindHome();
        return "";
    }
    if (command == "h?") {
        // 1 found, 2 searching, 0 no search (or it failed)
        return mount_.AtHome() ? "1" : mount_.IsSlewing() ? "2" : "0";
    }
    return std::nullopt;
}

double Lx200Server::SpeedDegreesPerSecond() const {
    switch (speed_) {
        case Speed::kGuide:
            break;
        case Speed::kCentering:
            return kCenteringTimesSidereal * Mount::SiderealDegreesPerSecond();
        case Speed::kFind:
            return kFindDegreesPerSecond;
        case Speed::kMax:
            return mount_.SlewRateDegreesPerSecond();
    }
    return mount_.GuideRate(Axis::kRightAscension);
}

// A button moves until its `:Q` comes; a move during a goto is ignored, as
// a handbox ignores its buttons then. West lowers the right ascension.
void Lx200Server::Move(char direction) {
    const double speed = SpeedDegreesPerSecond();
    switch (direction) {
        case 'n':
            mount_.MoveAxis(Axis::kDeclination, speed);
            break;
        case 's':
            mount_.MoveAxis(Axis::kDeclination, -speed);
            break;
        case 'e':
            mount_.MoveAxis(Axis::kRightAscension, speed);
            break;
        default:
            mount_.MoveAxis(Axis::kRightAscension, -speed);
            break;
    }
}

// A new speed applies to the buttons held down too.
void Lx200Server::SelectSpeed(char speed) {
    switch (speed) {
        case 'G':
            speed_ = Speed::kGuide;
            break;
        case 'C':
            speed_ = Speed::kCentering;
            break;
        case 'M':
            speed_ = Speed::kFind;
            break;
        case 'S':
            speed_ = Speed::kMax;
            break;
        default:
            return;
    }
    for (const Axis axis : {Axis::kRightAscension, Axis::kDeclination}) {
        const double rate = mount_.AxisRate(axis);
        if (rate != 0) {
            mount_.MoveAxis(axis, rate > 0 ? SpeedDegreesPerSecond() : -SpeedDegreesPerSecond());
        }
    }
}

// `:Mgd#####`: a pulse of that many milliseconds at the guide rate; a
// malformed one is ignored, as the command has no answer to refuse it with.
void Lx200Server::PulseGuide(std::string_view argument) {
    if (argument.size() < 2 || argument.size() > 1 + kLongestPulseDigits) {
        return;
    }
    long milliseconds = 0;
    for (const char digit : argument.substr(1)) {
        if (digit < '0' || digit > '9') {
            return;
        }
        milliseconds = milliseconds * 10 + (digit - '0');
    }
    const std::string_view directions = "nsew";
    const size_t index = directions.find(argument[0]);
    if (index == std::string_view::npos) {
        return;
    }
    const GuideDirection direction[] = {GuideDirection::kNorth, GuideDirection::kSouth,
                                        GuideDirection::kEast, GuideDirection::kWest};
    mount_.PulseGuide(direction[index], milliseconds / 1000.0);
}

// `:GT#` gives the tracking rate as the frequency of a synchronous motor
// that turns once a solar day at 60.0 Hz, cut (not rounded) to a tenth:
// sidereal 60.1, lunar 57.9, and 00.0 while the axes stand still.
std::string Lx200Server::TrackingFrequency() const {
    switch (mount_.Tracking()) {
        case TrackingRate::kOff:
            return "00.0#";
        case TrackingRate::kLunar:
            return "57.9#";
        case TrackingRate::kSolar:
            return "60.0#";
        case TrackingRate::kSidereal:
            break;
    }
    return "60.1#";
}

// `:GW#`: mount kind ('A' alt-az, 'P' polar), 'T' tracking or 'N' not, and
// the number of alignment stars (the simulated mount counts as aligned).
std::string Lx200Server::Status() const {
    const char kind = alignment_ == 'A' ? 'A' : 'P';
    const char tracking = mount_.Tracking() == TrackingRate::kOff ? 'N' : 'T';
    return std::string{kind, tracking, '1', '#'};
}

}  // namespace velno::sim
