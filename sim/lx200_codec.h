// The LX200 command set's bytes: framing of received commands and the text
// forms of angles, times and dates, as pure functions.
//
// Conventions on the line: right ascension in hours; declination, altitude
// and latitude signed degrees (north/up positive); azimuth 0..360 from north;
// longitude WEST positive (`:Sg`/`:Gg`); the UTC offset of `:SG`/`:GG` is the
// number of hours to ADD to local time to get UTC (a zone east of Greenwich is
// negative). The functions below take and give the velno conventions instead
// (longitude and offsets east positive) and do the turning round themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/civil_time.h"

namespace velno::sim::lx200 {

constexpr char kAck = 0x06;

enum class Precision { kLow, kHigh };

/// One received unit: the ACK byte or a command between ':' and '#'.
struct Frame {
    bool ack = false;
    /// The text between ':' and '#', e.g. "GR" or "Sr05:30:00".
    std::string command;
    bool operator==(const Frame& other) const {
        return ack == other.ack && command == other.command;
    }
};

/// Cuts a byte stream into frames. Bytes outside ':'...'#' are skipped (so a
/// lone '#' before a command does no harm, and ends a half-received one);
/// ':' inside a command is data (":Sr05:30:00#"); a command that grows
/// beyond any real one is dropped.
class Framer {
  public:
    std::vector<Frame> Feed(std::string_view bytes);

  private:
    bool inCommand_ = false;
    std::string pending_;
};

// ---- replies ---------------------------------------------------------------
/// "HH:MM:SS" (high) or "HH:MM.T" (low), rounded; `hours` in [0, 24).
std::string FormatRa(double hours, Precision precision);
/// "sDD*MM:SS" (high) or "sDD*MM" (low): declination or altitude.
std::string FormatSignedDegrees(double degrees, Precision precision);
/// "DDD*MM:SS" (high) or "DDD*MM" (low), 0..360.
std::string FormatAzimuth(double degrees, Precision precision);
/// Latitude "sDD*MM".
std::string FormatLatitude(double degrees);
/// Longitude, given east positive, as the line wants it: "sDDD*MM", west
/// positive (11.5 E gives "-011*30").
std::string FormatLongitude(double eastDegrees);
/// The `:GG#` reply for a zone `minutesEast` of UTC: "sHH" for whole hours,
/// else "sHH.H" (UTC+1 gives "-01").
std::string FormatUtcOffset(int minutesEast);
/// "MM/DD/YY" and "HH:MM:SS" (seconds cut, not rounded, as a clock shows).
std::string FormatDate(const CivilTime& time);
std::string FormatTime(const CivilTime& time);

// ---- command arguments ---------------------------------------------------
// Each accepts what real clients send: optional leading spaces, any single
// non-digit separator ('*', 0xDF, ':', '\''), and answers nothing for
// text out of range.
/// "HH:MM:SS" or "HH:MM.T" to hours.
std::optional<double> ParseRa(std::string_view text);
/// "sDD*MM:SS" or "sDD*MM" to degrees in [-90, 90]; keeps the sign of -00.
std::optional<double> ParseDec(std::string_view text);
/// "sDD*MM" to degrees in [-90, 90].
std::optional<double> ParseLatitude(std::string_view text);
/// "sDDD*MM" or "DDD*MM", west positive (0..360 westward allowed), to
/// degrees EAST positive in (-180, 180].
std::optional<double> ParseLongitude(std::string_view text);
/// "sHH.H" or "sHH" (hours to add to local time to get UTC) to the zone's
/// offset in minutes east of UTC; |offset| up to 14 hours.
std::optional<int> ParseUtcOffset(std::string_view text);
/// "MM/DD/YY" (20YY) to a date; the time of day in the result is zero.
std::optional<CivilTime> ParseDate(std::string_view text);
/// "HH:MM:SS" to a time of day (the date in the result is 1970-01-01).
std::optional<CivilTime> ParseTime(std::string_view text);

}  // namespace velno::sim::lx200
