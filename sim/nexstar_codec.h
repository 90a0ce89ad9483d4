// The NexStar hand-controller protocol's bytes, as pure functions: framing
// of received commands (one letter and a fixed number of argument bytes),
// angles as fractions of a turn in hex, and the binary location and time
// records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/civil_time.h"

namespace velno::sim::nexstar {

/// Number of argument bytes after command `letter`, or nullopt when the
/// letter is no command the handset knows.
std::optional<size_t> ArgumentCount(char letter);

/// Cuts a byte stream into whole commands (letter + arguments). Bytes that
/// start no known command are skipped, as a handset ignores them.
class Framer {
  public:
    std::vector<std::string> Feed(std::string_view bytes);

  private:
    std::string pending_;
};

/// An angle in degrees as 4 hex digits (a 16-bit fraction of a turn) or, when
/// `precise`, 8 hex digits of which the last two are "00"; rounded, wrapped
/// into one turn.
std::string FormatAngle(double degrees, bool precise);
/// "AAAA,BBBB" or "AAAAAAAA,BBBBBBBB" (either case) to two angles in
/// [0, 360) degrees.
std::optional<std::pair<double, double>> ParseAnglePair(std::string_view text, bool precise);
/// An angle in [0, 360) read as a declination or altitude: above 180 is
/// negative.
double SignedFromTurn(double degrees);

/// An observing site; degrees, latitude north and longitude EAST positive.
struct Location {
    double latitude = 0;
    double longitude = 0;
};
/// The 8 bytes of `W`/`w`: lat deg, min, sec, 0 north/1 south, lon deg,
/// min, sec, 0 east/1 west. Seconds are rounded.
std::string EncodeLocation(const Location& location);
std::optional<Location> DecodeLocation(std::string_view bytes);

/// The handset's clock: LOCAL time, the zone's offset in whole hours (signed
/// byte) and the daylight-saving flag. UTC = local - (zone + dst) hours.
struct HandsetTime {
    CivilTime local;
    int zoneHours = 0;
    bool daylightSaving = false;
};
/// The 8 bytes of `H`/`h`: hour, minute, second, month, day, year - 2000,
/// zone (two's complement), dst.
std::string EncodeTime(const HandsetTime& time);
std::optional<HandsetTime> DecodeTime(std::string_view bytes);

}  // namespace velno::sim::nexstar
