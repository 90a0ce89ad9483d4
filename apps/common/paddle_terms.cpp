/*
 * Turns the words of a hand paddle into enum values and speeds, and back into words. A rate takes
 * two steps: ParseRate reads the text into a name or a number without knowing the mount, then
 * ChooseRate fits that request to the ranges the mount lists. Numbers must lie inside a range,
 * while names are matched to four fixed speeds or moved to the nearest speed on offer. The
 * functions share no changing state and report unusable input as an empty optional.
 */
#include "paddle_terms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velno::paddle {
namespace {

// Arcseconds per second divided by 3600, about 0.00418 degrees per second; guide is then about
// 0.0021 and centering about 0.033.
constexpr double kSiderealDegreesPerSecond = 15.041067 / 3600.0;

// Each name's usual speed on a mount that moves at any speed in a range.
double UsualSpeed(NamedRate rate, const std::vector<RateRange>& ranges) {
    switch (rate) {
        case NamedRate::Guide:
            return 0.5 * kSiderealDegreesPerSecond;
        case NamedRate::Centering:
            return 8.0 * kSiderealDegreesPerSecond;
        case NamedRate::Find:
            return 1.0;
        case NamedRate::Max:
            break;
    }
    double fastest = 0.0;
    for (const RateRange& range : ranges) {
        fastest = std::max(fastest, range.maximum);
    }
    return fastest;
}

// The speed inside the ranges nearest to `wanted`, by ratio (1 deg/s is as
// far from 0.5 as from 2).
double NearestOffered(double wanted, const std::vector<RateRange>& ranges) {
    // Taking the logarithm of the ratio treats halving and doubling alike. For a wanted 1.0 and
    // fixed speeds 0.4 and 2.0, the factors are 2.5 and 2, so 2.0 wins although 0.4 is closer by
    // subtraction. On a tie the earlier range is kept.
    double best = 0.0;
    double bestDistance = INFINITY;
    for (const RateRange& range : ranges) {
        // The tiny lower bound keeps the candidate above zero for a range that starts at 0, where
        // the logarithm would otherwise be infinite.
        const double candidate = std::clamp(wanted, std::max(range.minimum, 1e-12), range.maximum);
        const double distance = std::fabs(std::log(candidate / wanted));
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// A fixed speed is a range whose two ends are equal; one real range among the four sends names to
// the usual speeds instead.
bool AreFourFixedSpeeds(const std::vector<RateRange>& ranges) {
    return ranges.size() == 4 && std::all_of(ranges.begin(), ranges.end(), [](const RateRange& r) {
               return r.minimum == r.maximum;
           });
}

}  // namespace

std::optional<RateRequest> ParseRate(const std::string& text) {
    static const struct {
        const char* name;
        NamedRate rate;
    } kNames[] = {{"guide", NamedRate::Guide},
                  {"centering", NamedRate::Centering},
                  {"find", NamedRate::Find},
                  {"max", NamedRate::Max}};
    for (const auto& entry : kNames) {
        if (text == entry.name) {
            return RateRequest{entry.rate, 0.0};
        }
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "0.5x". Writing !(value > 0.0) catches NaN along
    // with zero and negatives, and isfinite refuses "inf" and overflow such as "1e999".
    if (text.empty() || *end != '\0' || !(value > 0.0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return RateRequest{std::nullopt, value};
}

std::optional<double> ChooseRate(const RateRequest& request, const std::vector<RateRange>& ranges) {
    if (ranges.empty()) {
        return std::nullopt;
    }
    // A number is never adjusted: with ranges 0 to 2 and 3 to 4, a request for 2.5 gives empty.
    if (!request.named) {
        for (const RateRange& range : ranges) {
            if (request.degreesPerSecond >= range.minimum &&
                request.degreesPerSecond <= range.maximum) {
                return request.degreesPerSecond;
            }
        }
        return std::nullopt;
    }
    if (AreFourFixedSpeeds(ranges)) {
        std::vector<double> speeds;
        for (const RateRange& range : ranges) {
            speeds.push_back(range.maximum);
        }
        std::sort(speeds.begin(), speeds.end());
        // The enum value is the index, so NamedRate must stay ordered from slowest to fastest.
        // Speeds listed as 4, 1, 0.5, 2 sort to 0.5, 1, 2, 4, and find (index 2) gives 2.
        return speeds[static_cast<std::size_t>(*request.named)];
    }
    // On a single range from 0 to 0.5, find wants 1.0 and gets 0.5.
    return NearestOffered(UsualSpeed(*request.named, ranges), ranges);
}

std::optional<Direction> ParseDirection(const std::string& text) {
    for (Direction d : {Direction::North, Direction::South, Direction::East, Direction::West}) {
        const std::string name = DirectionName(d);
        // The short form is cut from the full name, which works while the four initials differ.
        // Case counts: "N" is not accepted.
        if (text == name || text == name.substr(0, 1)) {
            return d;
        }
    }
    return std::nullopt;
}

// ParseDirection compares against these words, so changing one changes the accepted input too.
const char* DirectionName(Direction direction) {
    switch (direction) {
        case Direction::North:
            return "north";
        case Direction::South:
            return "south";
        case Direction::East:
            return "east";
        case Direction::West:
            break;
    }
    return "west";
}

std::optional<TrackChoice> ParseTrackChoice(const std::string& text) {
    static const struct {
        const char* name;
        TrackChoice choice;
    } kChoices[] = {{"on", TrackChoice::On},
                    {"off", TrackChoice::Off},
                    {"sidereal", TrackChoice::Sidereal},
                    {"lunar", TrackChoice::Lunar},
                    {"solar", TrackChoice::Solar},
                    {"king", TrackChoice::King}};
    for (const auto& entry : kChoices) {
        if (text == entry.name) {
            return entry.choice;
        }
    }
    return std::nullopt;
}

// These words repeat the table in ParseRate; change both together, or a printed name no longer
// parses.
const char* RateName(NamedRate rate) {
    switch (rate) {
        case NamedRate::Guide:
            return "guide";
        case NamedRate::Centering:
            return "centering";
        case NamedRate::Find:
            return "find";
        case NamedRate::Max:
            break;
    }
    return "max";
}

}  // namespace velno::paddle
