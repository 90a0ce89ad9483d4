// The NexStar command set on the mount model.
#include "sim/nexstar_server.h"

#include <cmath>
#include <optional>

namespace velno::sim {
namespace {

constexpr char kVersionMajor = 4;
constexpr char kVersionMinor = 21;
constexpr char kModelAvx = 20;
constexpr char kTrackingOff = 0;
constexpr char kTrackingEqNorth = 2;
constexpr char kTrackingEqSouth = 3;
// Pass-through destinations and message ids.
constexpr unsigned char kRaMotor = 0x10;
constexpr unsigned char kDecMotor = 0x11;
constexpr unsigned char kGetVersion = 0xFE;
constexpr unsigned char kFixedRatePositive = 0x24;
constexpr unsigned char kFixedRateNegative = 0x25;
constexpr unsigned char kVariableRatePositive = 0x06;
constexpr unsigned char kVariableRateNegative = 0x07;
constexpr unsigned char kGuidePulse = 0x26;
constexpr unsigned char kIsGuiding = 0x27;
constexpr unsigned char kSetGuideRate = 0x46;
constexpr unsigned char kGetGuideRate = 0x47;
// Variable rates that set the tracking rate instead of moving.
constexpr unsigned int kTrackSidereal = 0xFFFF;
constexpr unsigned int kTrackSolar = 0xFFFE;
constexpr unsigned int kTrackLunar = 0xFFFD;
constexpr unsigned int kLargestGuideRateByte = 255;

// The hand controller's nine button speeds (an AVX's, as its manual gives
// them): multiples of the sidereal rate up to 5, degrees a second beyond.
double FixedRateDegreesPerSecond(unsigned char rate) {
    constexpr double kTimesSidereal[] = {0, 2, 4, 8, 16, 32};
    constexpr double kDegreesPerSecond[] = {0.3, 1, 2, 4};
    if (rate <= 5) {
        return kTimesSidereal[rate] * Mount::SiderealDegreesPerSecond();
    }
    return kDegreesPerSecond[rate - 6];
}

unsigned char DataByte(std::string_view data, size_t index) {
    return index < data.size() ? static_cast<unsigned char>(data[index]) : 0;
}

std::string Reply(std::string body) {
    return body + "#";
}

}  // namespace

NexStarServer::NexStarServer(Mount& mount)
    : mount_(mount),
      trackingMode_(mount.GetSite().latitude < 0 ? kTrackingEqSouth : kTrackingEqNorth) {}

std::string NexStarServer::Receive(std::string_view bytes) {
    std::string replies;
    for (const std::string& command : framer_.Feed(bytes)) {
        replies += Handle(command);
    }
    return replies;
}

std::string NexStarServer::Handle(std::string_view command) {
    const std::optional<size_t> count =
        command.empty() ? std::nullopt : nexstar::ArgumentCount(command[0]);
    if (!count || command.size() != 1 + *count) {
        return "";
    }
    const std::string_view arguments = command.substr(1);
    switch (command[0]) {
        case 'K':
            return Reply(std::string(arguments));
        case 'V':
            return Reply({kVersionMajor, kVersionMinor});
        case 'm':
            return Reply({kModelAvx});
        case 'J':
            return Reply({1});  // aligned
        case 'L':
            return Reply(mount_.IsSlewing() ? "1" : "0");
        case 'M':
            mount_.Stop();
            return "#";
        case 'E':
        case 'e':
            return Position(command[0] == 'e');
        case 'Z':
        case 'z':
            return AltAzPosition(command[0] == 'z');
        case 'R':
        case 'r':
            return GotoRaDec(arguments, command[0] == 'r');
        case 'B':
        case 'b':
            return GotoAltAz(arguments, command[0] == 'b');
        case 'S':
        case 's':
            return SyncRaDec(arguments, command[0] == 's');
        case 't':
            return Tracking();
        case 'T':
            return SetTracking(arguments[0]);
        case 'p':
            return PierSide();
        case 'w': {
            const Site& site = mount_.GetSite();
            return Reply(
                nexstar::EncodeLocation({Degrees(site.latitude), Degrees(site.longitude)}));
        }
        case 'W':
            return SetLocation(arguments);
        case 'h':
            return Time();
        case 'H':
            return SetTime(arguments);
        case 'P':
            return PassThrough(arguments);
        default:
            return "#";  // 'x', 'y': hibernate and wake, nothing to model
    }
}

std::string NexStarServer::Position(bool precise) const {
    const Equatorial position = mount_.Position();
    return Reply(nexstar::FormatAngle(Degrees(position.ra), precise) + "," +
                 nexstar::FormatAngle(Degrees(position.dec), precise));
}

std::string NexStarServer::AltAzPosition(bool precise) const {
    const Horizontal position = mount_.AltAz();
    return Reply(nexstar::FormatAngle(Degrees(position.az), precise) + "," +
                 nexstar::FormatAngle(Degrees(position.alt), precise));
}

// A goto the handset cannot make (below the horizon, not a position) is
// acknowledged and not made: the mount silently stays where it is.
std::string NexStarServer::GotoRaDec(std::string_view arguments, bool precise) {
    const auto angles = nexstar::ParseAnglePair(arguments, precise);
    if (angles) {
        mount_.Goto({Radians(angles->first), Radians(nexstar::SignedFromTurn(angles->second))});
    }
    return "#";
}

std::string NexStarServer::GotoAltAz(std::string_view arguments, bool precise) {
    const auto angles = nexstar::ParseAnglePair(arguments, precise);
    if (angles) {
        mount_.GotoHorizontal(
            {Radians(nexstar::SignedFromTurn(angles->second)), Radians(angles->first)});
    }
    return "#";
}

std::string NexStarServer::SyncRaDec(std::string_view arguments, bool precise) {
    const auto angles = nexstar::ParseAnglePair(arguments, precise);
    if (angles) {
        mount_.Sync({Radians(angles->first), Radians(nexstar::SignedFromTurn(angles->second))});
    }
    return "#";
}

// P, length (the message id and its data), destination, message id, three
// data bytes, reply length.
std::string NexStarServer::PassThrough(std::string_view arguments) {
    const auto length = static_cast<unsigned char>(arguments[0]);
    const auto destination = static_cast<unsigned char>(arguments[1]);
    const auto message = static_cast<unsigned char>(arguments[2]);
    const auto replyLength = static_cast<unsigned char>(arguments[6]);
    if (destination != kRaMotor && destination != kDecMotor) {
        return "";  // no such device on the bus (focuser, GPS): no answer
    }
    const size_t dataLength = length >= 1 && length <= 4 ? length - 1u : 0u;
    std::string body =
        MotorCommand(destination, message, arguments.substr(3, dataLength), replyLength);
    body.resize(replyLength, '\0');
    return Reply(body);
}

std::string NexStarServer::MotorCommand(unsigned char destination, unsigned char message,
                                        std::string_view data, size_t replyLength) {
    const Axis axis = destination == kRaMotor ? Axis::kRightAscension : Axis::kDeclination;
    switch (message) {
        case kGetVersion:
            return std::string{7, 11}.substr(0, replyLength);
        case kFixedRatePositive:
        case kFixedRateNegative:
            FixedRateMove(axis, message == kFixedRatePositive, DataByte(data, 0));
            break;
        case kVariableRatePositive:
        case kVariableRateNegative:
            VariableRateMove(axis, message == kVariableRatePositive,
                             DataByte(data, 0) * 256u + DataByte(data, 1));
            break;
        case kGuidePulse: {
            const auto percent = static_cast<signed char>(DataByte(data, 0));
            const double rate =
                MotorSign(axis) * percent / 100.0 * Mount::SiderealDegreesPerSecond();
            mount_.Guide(axis, rate, DataByte(data, 1) / 100.0);
            break;
        }
        case kIsGuiding:
            return std::string(1, mount_.IsPulseGuiding(axis) ? '\1' : '\0');
        case kSetGuideRate:
            mount_.SetGuideRate(axis, DataByte(data, 0) * Mount::SiderealDegreesPerSecond() /
                                          kLargestGuideRateByte);
            break;
        case kGetGuideRate: {
            const double fraction = mount_.GuideRate(axis) / Mount::SiderealDegreesPerSecond();
            return std::string(1, static_cast<char>(std::lround(fraction * kLargestGuideRateByte)));
        }
        default:
            break;  // other motor commands: acknowledged, nothing modelled
    }
    return "";
}

// A motor turning its positive way moves the RA axis west (lowering the
// right ascension). The Dec axis of a German mount is turned round by a
// meridian flip: its positive way is north while the telescope looks east
// of the meridian and south while it looks west (INDI's Celestron driver
// chooses the motor's direction for its north button by the pier side).
double NexStarServer::MotorSign(Axis axis) const {
    if (axis == Axis::kRightAscension) {
        return -1;
    }
    return mount_.Side() == PointingSide::kEast ? 1 : -1;
}

// Rate 0 stops the axis, and a goto: clients stop a goto this way too.
void NexStarServer::StopAxis(Axis axis) {
    if (mount_.IsSlewing()) {
        mount_.Stop();
    } else {
        mount_.MoveAxis(axis, 0);
    }
}

void NexStarServer::FixedRateMove(Axis axis, bool positive, unsigned char rate) {
    if (rate == 0) {
        StopAxis(axis);
        return;
    }
    if (rate > 9) {
        return;  // no such speed: ignored
    }
    const double speed = FixedRateDegreesPerSecond(rate);
    mount_.MoveAxis(axis, (positive ? speed : -speed) * MotorSign(axis));
}

void NexStarServer::VariableRateMove(Axis axis, bool positive, unsigned int quarterArcseconds) {
    if (axis == Axis::kRightAscension && quarterArcseconds >= kTrackLunar) {
        const TrackingRate rate = quarterArcseconds == kTrackSidereal ? TrackingRate::kSidereal
                                  : quarterArcseconds == kTrackSolar  ? TrackingRate::kSolar
                                                                      : TrackingRate::kLunar;
        mount_.SetTracking(rate);
        return;
    }
    if (quarterArcseconds == 0) {
        StopAxis(axis);
        return;
    }
    const double speed = quarterArcseconds / 4.0 / 3600.0;
    mount_.MoveAxis(axis, (positive ? speed : -speed) * MotorSign(axis));
}

// Modes beyond EQ south are no mode the handset knows: acknowledged, ignored.
std::string NexStarServer::SetTracking(char mode) {
    if (mode < kTrackingOff || mode > kTrackingEqSouth) {
        return "#";
    }
    const TrackingRate rate = mode == kTrackingOff ? TrackingRate::kOff : TrackingRate::kSidereal;
    if (mount_.SetTracking(rate) && mode != kTrackingOff) {
        trackingMode_ = mode;
    }
    return "#";
}

std::string NexStarServer::Tracking() const {
    return Reply({mount_.Tracking() == TrackingRate::kOff ? kTrackingOff : trackingMode_});
}

// `p` names the side of the meridian the telescope points at: 'E' or 'W'.
// Hand controllers before 5.24 give it the wrong way round south of the
// equator, and clients turn it back for them; this one (4.21) does too.
std::string NexStarServer::PierSide() const {
    const bool east = mount_.Side() == sim::PointingSide::kEast;
    const bool south = mount_.GetSite().latitude < 0;
    return Reply({east != south ? 'E' : 'W'});
}

std::string NexStarServer::Time() const {
    nexstar::HandsetTime time;
    time.local = CivilFromSeconds(mount_.LocalNow());
    time.daylightSaving = daylightSaving_;
    time.zoneHours = mount_.UtcOffsetMinutes() / 60 - (daylightSaving_ ? 1 : 0);
    return Reply(nexstar::EncodeTime(time));
}

std::string NexStarServer::SetTime(std::string_view arguments) {
    const std::optional<nexstar::HandsetTime> time = nexstar::DecodeTime(arguments);
    if (time) {
        daylightSaving_ = time->daylightSaving;
        const int offsetMinutes = (time->zoneHours + (daylightSaving_ ? 1 : 0)) * 60;
        mount_.SetUtcOffsetMinutes(offsetMinutes);
        mount_.SetNow(SecondsFromCivil(time->local) - offsetMinutes * 60.0);
    }
    return "#";
}

std::string NexStarServer::SetLocation(std::string_view arguments) {
    const std::optional<nexstar::Location> location = nexstar::DecodeLocation(arguments);
    if (location) {
        mount_.SetSite({Radians(location->latitude), Radians(location->longitude)});
    }
    return "#";
}

}  // namespace velno::sim
