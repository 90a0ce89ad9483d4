// The LX200 command set as pure functions: composing commands, reading
// replies, and the protocol's angle forms and sign conventions. Nothing here
// touches the serial line, so every rule is tested on its own.
//
// Angles go in and come out in degrees (right ascension too: hours x 15).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/civil_time.h"

namespace velno::lx200 {

/// The mount's coordinate display mode. Low: RA HH:MM.T, Dec sDD*MM.
/// High: RA HH:MM:SS, Dec sDD*MM:SS. `:U#` toggles between them.
enum class Precision { Low, High };

/// How the site longitude goes out in `:Sg`.
enum class LongitudeForm {
    /// West positive, east negative, no leading zero on east values:
    /// 13.4 E -> "-13*24", 118.5 W -> "118*30" (the form current mounts take).
    SignedWestPositive,
    /// 0..359 degrees counted westward, as the classic handbox shows it:
    /// 13.4 E -> "346*36".
    WestwardFrom0To360,
};

/// Options that differ between products.
struct CommandStyle {
    /// Some mounts want a space after the two command letters (":Sr 05:30:00#").
    bool spaceAfterLetters = false;
};

/// ":" + letters + (space) + argument + "#". The space goes in only when
/// there is an argument.
std::string Command(std::string_view letters, std::string_view argument = {},
                    const CommandStyle& style = {});

// ---- Formatting the arguments of setters -----------------------------------

/// Right ascension in degrees as ":Sr" wants it: "05:30:00" or "05:30.0".
/// Rounded to the nearest unit of the precision; 24h wraps to 00.
std::string FormatRightAscension(double degrees, Precision precision);
/// Declination in degrees as ":Sd" wants it: "-12*20:44" or "-12*20". The
/// sign is always present and kept for values between 0 and -1 degree.
std::string FormatDeclination(double degrees, Precision precision);
/// Site latitude, north positive, for ":St": "+52*30".
std::string FormatLatitude(double degrees);
/// Site longitude, given EAST positive, for ":Sg".
std::string FormatLongitude(double eastDegrees, LongitudeForm form);

/// The zone offset the mount gets in ":SG": hours to ADD to local time to
/// obtain UTC, in tenths of an hour. A zone whose offset is not a multiple of
/// six minutes is rounded to the nearest tenth (see MountZoneMinutes).
std::string FormatUtcOffset(int offsetMinutesEast);
/// The east-positive offset, in minutes, that the mount will hold after
/// ":SG" with FormatUtcOffset(offsetMinutesEast): the nearest multiple of 6.
int MountZoneMinutes(int offsetMinutesEast);
/// "HH:MM:SS" for ":SL".
std::string FormatLocalTime(const velno::CivilTime& local);
/// "MM/DD/YY" for ":SC".
std::string FormatLocalDate(const velno::CivilTime& local);

// ---- Reading replies --------------------------------------------------------

/// The precision a ":GR#" reply is written in, or nothing when it is neither.
std::optional<Precision> PrecisionOfRightAscension(std::string_view reply);
/// Degrees from a ":GR#" reply: "HH:MM:SS#", "HH:MM.T#" or "HH:MM:SS.SS#";
/// two hour digits, no sign, ':' between the fields.
std::optional<double> ParseRightAscension(std::string_view reply);
/// Degrees from a ":GD#" or ":GA#" reply: "sDD*MM:SS#" or "sDD*MM#" (also
/// "sDD*MM:SS.S#"). The sign is always there and there are two degree
/// digits; the degree sign may be '*', the handbox's byte 0xDF or another
/// single byte that is not part of a number, the minutes/seconds separator
/// likewise. Range -90..+90.
std::optional<double> ParseDeclination(std::string_view reply);
/// Degrees from a ":GZ#" reply: "DDD*MM:SS#" or "DDD*MM#", three degree
/// digits and no sign; 0..360.
std::optional<double> ParseAzimuth(std::string_view reply);
/// Latitude in degrees, north positive, from a ":Gt#" reply: "sDD*MM#" (or
/// "sDD*MM:SS#"), the form of ":GD#".
std::optional<double> ParseSiteLatitude(std::string_view reply);
/// Longitude in degrees EAST positive, in (-180, 180], from a ":Gg#" reply,
/// which counts WEST positive: "sDDD*MM#" (signed, -180..180, or the
/// sign-less two-digit east form "-DD*MM#" that ":Sg" sends) or "DDD*MM#"
/// (0..360 westward, the classic handbox); ":SS" may follow.
std::optional<double> ParseSiteLongitude(std::string_view reply);
/// The zone as minutes EAST of UTC from a ":GG#" reply, which gives the
/// hours to ADD to local time to get UTC: "sHH#" or "sHH.H#" ("-01#" is
/// UTC+1, "+05.5#" UTC-5:30). Nothing for a zone no place has.
std::optional<int> ParseUtcOffset(std::string_view reply);
/// The UTC instant from the mount's local time (":GL#": "HH:MM:SS#"), local
/// date (":GC#": "MM/DD/YY#", years 2000..2099) and zone (ParseUtcOffset).
std::optional<std::int64_t> ParseMountClock(std::string_view localTime, std::string_view localDate,
                                            int offsetMinutesEast);

// ---- How much of a reply is still to come ----------------------------------

/// The replies that hold one angle, each with the forms its parser takes:
/// ":GR#" (ParseRightAscension), ":GD#" and ":GA#" (ParseDeclination),
/// ":GZ#" (ParseAzimuth).
enum class AngleReply { RightAscension, Declination, Azimuth };

/// The fewest bytes, its '#' included, that must still follow `sofar` (the
/// start of an angle reply, '#' not yet among it) before the reply can be
/// one its parser takes: 8 for a right ascension not yet begun ("HH:MM.T#"),
/// then 1 after "HH:MM:SS", 3 after "sDD*MM:". Nothing when `sofar` begins
/// no such reply (a late or garbled one): that is read through its '#' as
/// it comes.
std::optional<std::size_t> AngleBytesStillDue(AngleReply kind, std::string_view sofar);

// ---- Command sequences ------------------------------------------------------

/// The three clock commands, in the order they go out: zone, time, date.
struct ClockCommands {
    std::string zone;  // ":SG-2.0#"
    std::string time;  // ":SL22:15:30#"
    std::string date;  // ":SC12/15/26#"
};
/// The clock commands that give the mount the UTC instant `unixSecondsUtc`
/// and the zone `offsetMinutesEast`. The local time and date are UTC plus the
/// zone the mount will hold (MountZoneMinutes), so the mount's own reckoning
/// of UTC (local time plus the ":SG" hours) is exact even for a zone that
/// ":SG" cannot carry exactly.
ClockCommands ComposeClockCommands(std::int64_t unixSecondsUtc, int offsetMinutesEast,
                                   const CommandStyle& style = {});

/// The two site commands, in the order they go out: longitude, latitude.
struct SiteCommands {
    std::string longitude;  // ":Sg-13*24#"
    std::string latitude;   // ":St+52*30#"
};
SiteCommands ComposeSiteCommands(double latitudeDegrees, double eastLongitudeDegrees,
                                 LongitudeForm form, const CommandStyle& style = {});

/// What the first byte of the reply to ":MS#" says.
enum class SlewStart { Started, BelowHorizon, AboveHighLimit, Unrecognised };
SlewStart ClassifySlewReply(char firstByte);

/// Whether a ":D#" reply (the distance bars) says a goto is under way.
/// Autostar-class handboxes answer one bar byte and '#' while slewing and
/// '#' alone when done; the classic LX200 answers 32 bytes and '#', bars
/// while slewing and spaces when done. Bar bytes vary between products
/// (0x7F, '|', 0xFF), so any byte that is no space counts as a bar, but a
/// digit, a letter or a control byte cannot be part of this reply: such a
/// reply (a late answer to another question) is refused, as is one longer
/// than 33 bytes or without its '#' at the end.
std::optional<bool> ParseDistanceBars(std::string_view reply);

}  // namespace velno::lx200
