// The NexStar commands for motion beyond goto as pure functions: pass-through
// frames to the two motor controllers (fixed-rate and variable-rate moves,
// guide pulses, guide rates, tracking rates), and the replies they bring.
// Nothing here touches the serial line.
//
// Directions: the right ascension motor's positive direction is west (as
// INDI's Celestron driver maps it), so a positive rate on the primary axis
// (increasing right ascension, east) turns that motor negatively. The
// declination motor's positive direction is north, but a German mount's
// meridian flip turns the declination axis round: in the normal pointing
// state (VELNO_PIER_EAST, looking west) north is its negative direction.
// `decReversed` says so; it is false for a mount that does not tell.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/rate_range.h"
#include "nexstar/nexstar_protocol.h"

namespace velno::nexstar {

constexpr std::uint8_t kRaMotor = 0x10;   // right ascension or azimuth
constexpr std::uint8_t kDecMotor = 0x11;  // declination or altitude

/// Hand controllers from this version on pass the motor controllers' guide
/// commands (0x26 pulse, 0x46/0x47 guide rate); older ones get timed moves.
constexpr Version kGuideVersion{4, 21};
/// The longest pulse 0x26 carries: 255 centiseconds.
constexpr int kLongestMountPulseMs = 2550;
/// The guide rate until the mount tells its own: half the sidereal rate.
constexpr double kDefaultGuideFraction = 0.5;

/// "P", length (data bytes + 1), device, message id, three data bytes
/// (zero-filled), reply length: the eight bytes of a pass-through.
std::string PassThrough(std::uint8_t device, std::uint8_t id,
                        std::initializer_list<std::uint8_t> data, std::uint8_t replyLength);

/// Degrees per second of the fixed rates 1..9, as Celestron's hand
/// controllers give them: 2x, 4x, 8x, 16x, 32x sidereal, then 0.3, 1, 2 and
/// 3 degrees per second. 0 for rate 0 (stop).
double FixedRateSpeed(int rate);
/// Variable-rate moves carry arcseconds per second times 4 in 16 bits; the
/// driver offers them from a quarter arcsecond per second to the fastest
/// fixed rate.
constexpr double kSlowestMoveDegreesPerSecond = 0.25 / 3600.0;
constexpr double kFastestMoveDegreesPerSecond = 3.0;
std::vector<drivers::RateRange> MoveRanges();

/// The command that moves `axis` at `degreesPerSecond` (signed, see
/// Directions): a fixed-rate move (0x24/0x25) when the speed is one of
/// rates 1..9, else a variable-rate move (0x06/0x07); a fixed-rate 0 for 0.
/// Nothing for a speed outside MoveRanges.
std::optional<std::string> MoveCommand(int axis, double degreesPerSecond, bool decReversed = false);
/// Fixed-rate 0: stops a move of `axis`; the motor goes back to tracking.
std::string StopCommand(int axis);

/// 0x26: a guide pulse in `direction` at `percent` of the sidereal rate for
/// `milliseconds` (sent in centiseconds, at most 255).
std::string GuidePulseCommand(int direction, int percent, int milliseconds,
                              bool decReversed = false);
/// 0x47: asks `axis`'s guide rate (one byte, fraction of sidereal x 256).
std::string GuideRateQuery(int axis);
/// 0x46: sets `axis`'s guide rate to `fraction` of sidereal (0..255/256).
std::string SetGuideRateCommand(int axis, double fraction);
/// The byte of a one-byte pass-through reply ("x#").
std::optional<std::uint8_t> ParseByteReply(std::string_view reply);

/// The tracking rate command (0x06 on EQ north, 0x07 on EQ south, to the
/// right ascension motor): 0xFFFF sidereal, 0xFFFE solar, 0xFFFD lunar.
/// Nothing for other rates.
std::optional<std::string> TrackingRateCommand(int rate, bool south);
std::vector<int> TrackingRates();

/// A guide the driver times itself (firmware without 0x26): the command
/// that starts it and the one that ends it. On an equatorially tracking
/// mount the right ascension motor tracks at sidereal x (1 -/+ fraction)
/// (east slows it) and returns to `trackingRate` at the end; otherwise the
/// axis moves at `fraction` of sidereal and stops.
std::string TimedGuideStart(int direction, double fraction, int trackingMode,
                            bool decReversed = false);
std::string TimedGuideEnd(int axis, int trackingMode, int trackingRate);

/// The pier side from a "p" reply. The hand controller names the side of
/// the meridian the telescope looks at, the opposite of the pier side:
/// "E#" is VELNO_PIER_WEST, "W#" VELNO_PIER_EAST. Hand controllers before
/// kPierSideFixedVersion name it the wrong way round south of the equator
/// (INDI's Celestron driver turns it back too): `swapped` turns it back.
std::optional<int> ParsePierSide(std::string_view reply, bool swapped = false);
constexpr Version kPierSideFixedVersion{5, 24};

}  // namespace velno::nexstar
