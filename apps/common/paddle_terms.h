// The words of a hand paddle: directions, the four named move rates and what
// each means on a given mount (the mount lists its move rates as ranges; a
// host offers the four names every hand controller has), tracking choices.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velno::paddle {

enum class Direction { North, South, East, West };
enum class TrackChoice { On, Off, Sidereal, Lunar, Solar, King };

/// "north" or "n", and so on; empty for anything else.
std::optional<Direction> ParseDirection(const std::string& text);
const char* DirectionName(Direction direction);
/// "on", "off", "sidereal", "lunar", "solar", "king"; empty for anything else.
std::optional<TrackChoice> ParseTrackChoice(const std::string& text);

/// guide, centering, find, max: slowest to fastest.
enum class NamedRate { Guide, Centering, Find, Max };

struct RateRange {
    double minimum;  ///< degrees per second
    double maximum;
};

/// A move rate as the user gave it: a name, or degrees per second.
struct RateRequest {
    std::optional<NamedRate> named;
    double degreesPerSecond = 0.0;
};

/// "guide", "centering", "find", "max" or a positive number of degrees per
/// second; empty for anything else.
std::optional<RateRequest> ParseRate(const std::string& text);

/// The speed (degrees per second, > 0) a request means on a mount with these
/// ranges; empty when it has none, or a number lies outside every range.
/// Four fixed speeds (a classic hand paddle) are the four names in order;
/// otherwise a name means its usual speed (guide 0.5x sidereal, centering
/// 8x, find 1 degree per second, max the fastest), or the nearest a range
/// offers.
std::optional<double> ChooseRate(const RateRequest& request, const std::vector<RateRange>& ranges);

/// "guide", "centering"…
const char* RateName(NamedRate rate);

}  // namespace velno::paddle
