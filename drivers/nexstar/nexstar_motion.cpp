#include "nexstar/nexstar_motion.h"

#include <algorithm>
#include <cmath>

#include "common/motion_state.h"

namespace velno::nexstar {
namespace {

constexpr std::uint8_t kFixedPositive = 0x24;
constexpr std::uint8_t kFixedNegative = 0x25;
constexpr std::uint8_t kVariablePositive = 0x06;
constexpr std::uint8_t kVariableNegative = 0x07;
constexpr std::uint8_t kGuidePulse = 0x26;
constexpr std::uint8_t kSetGuideRate = 0x46;
constexpr std::uint8_t kGetGuideRate = 0x47;

constexpr double kSidereal = drivers::kSiderealDegreesPerSecond;

std::uint8_t Motor(int axis) {
    return axis == VELNO_AXIS_PRIMARY ? kRaMotor : kDecMotor;
}

/// The motor's direction for a sky direction on `axis`.
bool MotorPositive(int axis, bool skyPositive, bool decReversed) {
    return axis == VELNO_AXIS_PRIMARY ? !skyPositive : skyPositive != decReversed;
}

bool Tracks(int trackingMode) {
    return trackingMode == kTrackingEqNorth || trackingMode == kTrackingEqSouth;
}

std::string VariableRate(std::uint8_t device, bool positive, double degreesPerSecond) {
    const long quarters = std::lround(degreesPerSecond * 3600.0 * 4.0);
    const auto value = static_cast<std::uint16_t>(std::clamp(quarters, 0L, 0xFFFFL));
    return PassThrough(device, positive ? kVariablePositive : kVariableNegative,
                       {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)},
                       0);
}

}  // namespace

std::string PassThrough(std::uint8_t device, std::uint8_t id,
                        std::initializer_list<std::uint8_t> data, std::uint8_t replyLength) {
    std::string frame = {'P', static_cast<char>(data.size() + 1), static_cast<char>(device),
                         static_cast<char>(id)};
    for (std::uint8_t byte : data) {
        frame.push_back(static_cast<char>(byte));
    }
    frame.resize(7, '\0');
    frame.push_back(static_cast<char>(replyLength));
    return frame;
}

double FixedRateSpeed(int rate) {
    static constexpr double kSpeeds[] = {0.0,
                                         2.0 * kSidereal,
                                         4.0 * kSidereal,
                                         8.0 * kSidereal,
                                         16.0 * kSidereal,
                                         32.0 * kSidereal,
                                         0.3,
                                         1.0,
                                         2.0,
                                         3.0};
    return rate >= 0 && rate <= 9 ? kSpeeds[rate] : 0.0;
}

std::vector<drivers::RateRange> MoveRanges() {
    return {{kSlowestMoveDegreesPerSecond, kFastestMoveDegreesPerSecond}};
}

std::optional<std::string> MoveCommand(int axis, double degreesPerSecond, bool decReversed) {
    if (degreesPerSecond == 0.0) {
        return StopCommand(axis);
    }
    const double speed = std::fabs(degreesPerSecond);
    if (!(speed >= kSlowestMoveDegreesPerSecond * (1 - 1e-6) &&
          speed <= kFastestMoveDegreesPerSecond * (1 + 1e-6))) {
        return std::nullopt;
    }
    const bool positive = MotorPositive(axis, degreesPerSecond > 0.0, decReversed);
    for (int rate = 1; rate <= 9; ++rate) {
        if (drivers::SameSpeed(speed, FixedRateSpeed(rate))) {
            return PassThrough(Motor(axis), positive ? kFixedPositive : kFixedNegative,
                               {static_cast<std::uint8_t>(rate)}, 0);
        }
    }
    return VariableRate(Motor(axis), positive, speed);
}

std::string StopCommand(int axis) {
    return PassThrough(Motor(axis), kFixedPositive, {0}, 0);
}

std::string GuidePulseCommand(int direction, int percent, int milliseconds, bool decReversed) {
    const int axis = drivers::GuideAxis(direction);
    const bool positive = MotorPositive(axis, drivers::GuidePositive(direction), decReversed);
    const int rate = std::clamp(percent, 0, 100);
    const int centiseconds = std::clamp((milliseconds + 5) / 10, 0, 255);
    return PassThrough(Motor(axis), kGuidePulse,
                       {static_cast<std::uint8_t>(positive ? rate : -rate),
                        static_cast<std::uint8_t>(centiseconds)},
                       0);
}

std::string GuideRateQuery(int axis) {
    return PassThrough(Motor(axis), kGetGuideRate, {}, 1);
}

std::string SetGuideRateCommand(int axis, double fraction) {
    const long value = std::lround(fraction * 256.0);
    return PassThrough(Motor(axis), kSetGuideRate,
                       {static_cast<std::uint8_t>(std::clamp(value, 0L, 255L))}, 0);
}

std::optional<std::uint8_t> ParseByteReply(std::string_view reply) {
    if (reply.size() != 2 || reply[1] != '#') {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(reply[0]);
}

std::optional<std::string> TrackingRateCommand(int rate, bool south) {
    std::uint8_t low = 0;
    switch (rate) {
        case VELNO_TRACK_SIDEREAL:
            low = 0xFF;
            break;
        case VELNO_TRACK_SOLAR:
            low = 0xFE;
            break;
        case VELNO_TRACK_LUNAR:
            low = 0xFD;
            break;
        default:
            return std::nullopt;
    }
    return PassThrough(kRaMotor, south ? kVariableNegative : kVariablePositive, {0xFF, low}, 0);
}

std::vector<int> TrackingRates() {
    return {VELNO_TRACK_SIDEREAL, VELNO_TRACK_LUNAR, VELNO_TRACK_SOLAR};
}

std::string TimedGuideStart(int direction, double fraction, int trackingMode, bool decReversed) {
    const int axis = drivers::GuideAxis(direction);
    const bool skyPositive = drivers::GuidePositive(direction);
    if (axis == VELNO_AXIS_PRIMARY && Tracks(trackingMode)) {
        // Tracking turns the motor westward at the sidereal rate; a guide
        // east slows it, a guide west speeds it up.
        const double rate = kSidereal * (skyPositive ? 1.0 - fraction : 1.0 + fraction);
        return VariableRate(kRaMotor, trackingMode == kTrackingEqNorth, rate);
    }
    return VariableRate(Motor(axis), MotorPositive(axis, skyPositive, decReversed),
                        fraction * kSidereal);
}

std::string TimedGuideEnd(int axis, int trackingMode, int trackingRate) {
    if (axis == VELNO_AXIS_PRIMARY && Tracks(trackingMode)) {
        if (auto resume = TrackingRateCommand(trackingRate, trackingMode == kTrackingEqSouth)) {
            return *resume;
        }
    }
    return StopCommand(axis);
}

std::optional<int> ParsePierSide(std::string_view reply, bool swapped) {
    if (reply != "E#" && reply != "W#") {
        return std::nullopt;
    }
    const bool looksEast = (reply == "E#") != swapped;
    return looksEast ? VELNO_PIER_WEST : VELNO_PIER_EAST;
}

}  // namespace velno::nexstar
