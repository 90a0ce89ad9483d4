// The LX200 commands for motion beyond goto as pure functions: the four
// fixed speeds and their rate commands, the direction letters of moves and
// guide pulses, tracking rates and the pier side reply. Nothing here touches
// the serial line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/motion_state.h"
#include "common/rate_range.h"

namespace velno::lx200 {

/// The handbox's four speeds, slowest first, and the letters of the command
/// that selects each (":RG#", ":RC#", ":RM#", ":RS#"). One speed serves
/// both axes: selecting one changes the speed of a move under way.
enum class Speed { Guide, Centering, Find, Max };

/// Degrees per second of each speed, as this driver reports them. Meade's
/// handboxes give them as multiples of the sidereal rate or in degrees per
/// second: guide 0.5x sidereal (the guide rate of Autostar II and of
/// INDI's telescope simulators), centering 16x sidereal (Autostar speed 4),
/// find 1.5 deg/s (Autostar speed 7), max 8 deg/s (the LX200's default
/// slew speed). A mount set otherwise moves at its own speeds.
double DegreesPerSecond(Speed speed);
std::string_view RateLetters(Speed speed);
/// The speed equal to |degreesPerSecond|, or nothing.
std::optional<Speed> SpeedOf(double degreesPerSecond);
/// The four speeds as fixed ranges, slowest first.
std::vector<drivers::RateRange> SpeedRanges();

/// The move letters for an axis and a sign: primary positive (increasing
/// right ascension) "Me", negative "Mw"; secondary positive "Mn", negative
/// "Ms". The stop of that direction has 'Q' for 'M'.
std::string MoveLetters(int axis, bool positive);
std::string StopLetters(int axis, bool positive);
/// The guide direction's letter: 'n', 's', 'e', 'w'.
char GuideLetter(int direction);
/// "Mgn0500": the pulse command's letters with its four-digit duration;
/// nothing for a duration the four digits cannot carry (over 9999 ms).
std::optional<std::string> PulseLetters(int direction, int milliseconds);

/// ":TQ#" sidereal, ":TL#" lunar, ":TS#" solar; nothing for other rates.
std::optional<std::string_view> TrackingRateLetters(int rate);
/// The tracking rates those commands select.
std::vector<int> TrackingRates();

/// A setter's answer, and that of ":Te#"/":Td#": '1' taken, '0' refused.
inline bool IsSetterAnswer(std::string_view reply) {
    return reply == "1" || reply == "0";
}

/// VELNO_PIER_EAST or VELNO_PIER_WEST from a ":pS#" reply ("East#",
/// "West#"); nothing for any other text.
std::optional<int> ParsePierSide(std::string_view reply);

}  // namespace velno::lx200
