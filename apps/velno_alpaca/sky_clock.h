// The clock-derived values the server answers itself: sidereal time at the
// site (ERFA, from this computer's clock) and UTC dates in the ISO 8601 form
// the Alpaca API uses.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velno_alpaca {

using SystemTime = std::chrono::system_clock::time_point;

/// Local apparent sidereal time in hours [0, 24) at east longitude
/// `longitudeDegrees`, at `utc` (UT1 taken as UTC: under a second apart,
/// within 0.9 s of sidereal time).
double LocalSiderealHours(double longitudeDegrees, SystemTime utc);

/// "2026-12-16T18:40:00.123Z".
std::string UtcText(SystemTime utc);

/// Reads "YYYY-MM-DDTHH:MM:SS[.fraction][Z]" as UTC; nothing when it is not
/// such a date.
std::optional<SystemTime> ParseUtcText(const std::string& text);

}  // namespace velno_alpaca
