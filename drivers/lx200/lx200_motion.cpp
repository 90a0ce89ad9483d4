#include "lx200/lx200_motion.h"

#include <cmath>
#include <cstdio>

namespace velno::lx200 {
namespace {

constexpr Speed kSpeeds[] = {Speed::Guide, Speed::Centering, Speed::Find, Speed::Max};

}  // namespace

double DegreesPerSecond(Speed speed) {
    switch (speed) {
        case Speed::Guide:
            return 0.5 * drivers::kSiderealDegreesPerSecond;
        case Speed::Centering:
            return 16.0 * drivers::kSiderealDegreesPerSecond;
        case Speed::Find:
            return 1.5;
        case Speed::Max:
            return 8.0;
    }
    return 0.0;
}

std::string_view RateLetters(Speed speed) {
    switch (speed) {
        case Speed::Guide:
            return "RG";
        case Speed::Centering:
            return "RC";
        case Speed::Find:
            return "RM";
        case Speed::Max:
            return "RS";
    }
    return "RG";
}

std::optional<Speed> SpeedOf(double degreesPerSecond) {
    for (Speed speed : kSpeeds) {
        if (drivers::SameSpeed(std::fabs(degreesPerSecond), DegreesPerSecond(speed))) {
            return speed;
        }
    }
    return std::nullopt;
}

std::vector<drivers::RateRange> SpeedRanges() {
    std::vector<drivers::RateRange> ranges;
    for (Speed speed : kSpeeds) {
        ranges.push_back({DegreesPerSecond(speed), DegreesPerSecond(speed)});
    }
    return ranges;
}

std::string MoveLetters(int axis, bool positive) {
    if (axis == VELNO_AXIS_PRIMARY) {
        return positive ? "Me" : "Mw";
    }
    return positive ? "Mn" : "Ms";
}

std::string StopLetters(int axis, bool positive) {
    std::string letters = MoveLetters(axis, positive);
    letters[0] = 'Q';
    return letters;
}

char GuideLetter(int direction) {
    switch (direction) {
        case VELNO_GUIDE_NORTH:
            return 'n';
        case VELNO_GUIDE_SOUTH:
            return 's';
        case VELNO_GUIDE_EAST:
            return 'e';
        default:
            return 'w';
    }
}

std::optional<std::string> PulseLetters(int direction, int milliseconds) {
    if (milliseconds < 0 || milliseconds > 9999) {
        return std::nullopt;
    }
    char letters[16];
    std::snprintf(letters, sizeof letters, "Mg%c%04d", GuideLetter(direction), milliseconds);
    return std::string(letters);
}

std::optional<std::string_view> TrackingRateLetters(int rate) {
    switch (rate) {
        case VELNO_TRACK_SIDEREAL:
            return "TQ";
        case VELNO_TRACK_LUNAR:
            return "TL";
        case VELNO_TRACK_SOLAR:
            return "TS";
        default:
            return std::nullopt;
    }
}

std::vector<int> TrackingRates() {
    return {VELNO_TRACK_SIDEREAL, VELNO_TRACK_LUNAR, VELNO_TRACK_SOLAR};
}

std::optional<int> ParsePierSide(std::string_view reply) {
    if (reply == "East#") {
        return VELNO_PIER_EAST;
    }
    if (reply == "West#") {
        return VELNO_PIER_WEST;
    }
    return std::nullopt;
}

}  // namespace velno::lx200
