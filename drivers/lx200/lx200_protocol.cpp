/*
 * Turns angles, zones and times into LX200 command text and reads the mount's replies back,
 * keeping no state between calls. The angle formatters round once to a whole count of the smallest
 * unit shown and then split that integer, so a carry cannot leave 60 in a field. The angle parsers
 * share ParseSexagesimal, which checks a reply's form against a Shape, and then apply their own
 * range limits. AngleBytesStillDue works from separate tables of forms, so a form added to a
 * parser has to be added to its table too.
 */
#include "lx200/lx200_protocol.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/angles.h"

namespace velno::lx200 {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// A reply read as sign, whole units, minutes and (fractions of) seconds.
struct Sexagesimal {
    // Kept apart from whole because "-00*30" has zero whole degrees, and a signed integer would
    // lose the minus.
    bool negative = false;
    int whole = 0;
    int minutes = 0;
    // Tenths of a minute end up here as well: "05:30.5" gives minutes 30 and seconds 30.
    double seconds = 0.0;
    bool hasSeconds = false;       // "...:SS" (high precision)
    bool hasMinuteTenths = false;  // "...MM.T" (low-precision RA)
};

/// What one query's reply looks like: a late or stray reply to another
/// query has another shape and is refused rather than read as this one.
struct Shape {
    std::size_t wholeDigits;  // exactly this many: RA 2, Dec/Alt 2, Az 3
    bool withSign;            // Dec/Alt always carry '+' or '-'; RA and Az never do
    bool colons;              // RA separates with ':' only
};

constexpr Shape kRightAscensionShape{2, false, true};
constexpr Shape kDeclinationShape{2, true, false};
constexpr Shape kAzimuthShape{3, false, false};
constexpr Shape kSignedLongitudeShape{3, true, false};

/// Reads exactly `count` digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    // On failure pos and value are left partly advanced, so a caller has to give up on the reply
    // rather than try again from there. With counts of two or three digits the sum cannot
    // overflow.
    value = 0;
    for (std::size_t i = 0; i < count; ++i, ++pos) {
        if (pos >= text.size() || !IsDigit(text[pos])) {
            return false;
        }
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

/// Reads ".d…" at `pos` as a decimal fraction.
bool ReadFraction(std::string_view text, std::size_t& pos, double& fraction) {
    if (pos >= text.size() || text[pos] != '.') {
        return false;
    }
    ++pos;
    // The weight of the next digit: ".25" adds 2 x 0.1, then 5 x 0.01.
    double scale = 0.1;
    fraction = 0.0;
    const std::size_t first = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
        fraction += scale * (text[pos] - '0');
        scale /= 10.0;
        ++pos;
    }
    // A dot with no digit after it is refused.
    return pos > first;
}

/// Takes the separator at `pos`: ':' for a colon shape; otherwise any single
/// byte that cannot belong to a number or end a reply ('*', 0xDF, '\'', ':').
bool ReadSeparator(std::string_view text, std::size_t& pos, const Shape& shape) {
    if (pos >= text.size()) {
        return false;
    }
    const char c = text[pos];
    const bool fits =
        shape.colons ? c == ':' : !IsDigit(c) && c != '+' && c != '-' && c != '.' && c != '#';
    // The position moves only past a separator that was accepted.
    pos += fits ? 1 : 0;
    return fits;
}

// The forms: [s]D…D x MM, [s]D…D x MM.T…, [s]D…D x MM y SS[.S…], with the
// sign and the number of whole digits fixed by `shape`. One '#' may end it.
std::optional<Sexagesimal> ParseSexagesimal(std::string_view text, const Shape& shape) {
    // Only one '#' is taken off; a second one stays in the text and makes the parse fail.
    if (!text.empty() && text.back() == '#') {
        text.remove_suffix(1);
    }
    Sexagesimal value;
    std::size_t pos = 0;
    const bool hasSign = pos < text.size() && (text[pos] == '+' || text[pos] == '-');
    // A missing sign is refused as firmly as an unexpected one. This keeps a right ascension such
    // as "05:30:00#" from being read as a declination, where any separator would do.
    if (hasSign != shape.withSign) {
        return std::nullopt;
    }
    if (hasSign) {
        value.negative = text[pos] == '-';
        ++pos;
    }
    if (!ReadDigits(text, pos, shape.wholeDigits, value.whole) ||
        !ReadSeparator(text, pos, shape) || !ReadDigits(text, pos, 2, value.minutes)) {
        return std::nullopt;
    }
    // Neither flag is set for this short form, which is how the right ascension parser recognises
    // and refuses it while the declination and azimuth parsers accept it.
    if (pos == text.size()) {
        return value;
    }
    double fraction = 0.0;
    if (text[pos] == '.') {
        if (!ReadFraction(text, pos, fraction) || pos != text.size()) {
            return std::nullopt;
        }
        value.hasMinuteTenths = true;
        value.seconds = fraction * 60.0;
        return value;
    }
    int seconds = 0;
    if (!ReadSeparator(text, pos, shape) || !ReadDigits(text, pos, 2, seconds)) {
        return std::nullopt;
    }
    if (pos < text.size() && !ReadFraction(text, pos, fraction)) {
        return std::nullopt;
    }
    // Catches bytes left over after the fraction, such as a letter in "12:20:44.5x".
    if (pos != text.size()) {
        return std::nullopt;
    }
    value.hasSeconds = true;
    value.seconds = seconds + fraction;
    return value;
}

// The forms ParseSexagesimal takes for each angle reply, spelt one element a
// byte: 'd' a digit, 's' the sign, 'x' a separator as ReadSeparator takes it
// outside a colon shape, 'f' one digit or more of a fraction; any other
// element is that byte itself. RA has no "HH:MM#"; Dec and Az no tenths.
constexpr std::string_view kRightAscensionForms[] = {"dd:dd.f#", "dd:dd:dd#", "dd:dd:dd.f#"};
constexpr std::string_view kDeclinationForms[] = {"sddxdd#", "sddxddxdd#", "sddxddxdd.f#"};
constexpr std::string_view kAzimuthForms[] = {"dddxdd#", "dddxddxdd#", "dddxddxdd.f#"};

// The 'x' case has to accept the same bytes as ReadSeparator does outside a colon shape; otherwise
// the count of bytes due and the parser would disagree about a reply.
bool FitsElement(char element, char byte) {
    switch (element) {
        case 'd':
        case 'f':
            return IsDigit(byte);
        case 's':
            return byte == '+' || byte == '-';
        case 'x':
            return !IsDigit(byte) && byte != '+' && byte != '-' && byte != '.' && byte != '#';
        default:
            return byte == element;
    }
}

// The bytes `form` still needs after `sofar`, or nothing when `sofar` does
// not begin it. A fraction takes one digit at least, and may take more.
std::optional<std::size_t> StillDueInForm(std::string_view form, std::string_view sofar) {
    std::size_t at = 0;
    bool inFraction = false;  // a fraction digit read; more may follow
    for (const char byte : sofar) {
        if (inFraction && IsDigit(byte)) {
            continue;
        }
        // The first byte that is no digit ends the fraction: step past 'f' and match this same
        // byte against the element after it.
        if (inFraction) {
            inFraction = false;
            ++at;
        }
        if (at >= form.size() || !FitsElement(form[at], byte)) {
            return std::nullopt;
        }
        if (form[at] == 'f') {
            inFraction = true;
        } else {
            ++at;
        }
    }
    // While a fraction is being read, at still points to 'f', which already has its one required
    // digit. For "sddxddxdd.f#" after "+12*20:44.5" that is 12 - 10 - 1 = 1, the '#'; just after
    // the dot it is 12 - 10 = 2.
    return form.size() - at - (inFraction ? 1 : 0);
}

// Takes the minimum over the forms that still match, so a reader asking for that many bytes cannot
// wait beyond the end of the shortest one. After "05:30" the right ascension forms need 3, 4 and 6
// bytes, and the result is 3.
template <std::size_t N>
std::optional<std::size_t> StillDue(const std::string_view (&forms)[N], std::string_view sofar) {
    std::optional<std::size_t> fewest;
    for (const std::string_view form : forms) {
        const std::optional<std::size_t> due = StillDueInForm(form, sofar);
        if (due && (!fewest || *due < *fewest)) {
            fewest = due;
        }
    }
    return fewest;
}

// Unsigned: the caller applies negative to the whole sum, so that minutes and seconds count in the
// same direction as the degrees.
double Magnitude(const Sexagesimal& value) {
    return value.whole + value.minutes / 60.0 + value.seconds / 3600.0;
}

// Two digits can hold up to 99, so "12*75" passes the form check and has to be refused here.
bool FieldsInRange(const Sexagesimal& value) {
    return value.minutes < 60 && value.seconds < 60.0;
}

// Formats with two conversions leave c unused, which printf permits. Output beyond 31 characters
// would be cut off rather than overrun the buffer.
std::string Printf(const char* format, int a, int b, int c = 0) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

}  // namespace

std::string Command(std::string_view letters, std::string_view argument,
                    const CommandStyle& style) {
    std::string command = ":";
    command += letters;
    if (!argument.empty() && style.spaceAfterLetters) {
        command += ' ';
    }
    command += argument;
    command += '#';
    return command;
}

std::string FormatRightAscension(double degrees, Precision precision) {
    const double hours = velno::DegreesToHours(velno::WrapDegrees360(degrees));
    if (precision == Precision::High) {
        // The remainder is taken after rounding, because rounding can reach a full day: 359.999
        // degrees is 86399.76 seconds, rounds to 86400 and becomes "00:00:00" rather than
        // "24:00:00".
        const long seconds = std::lround(hours * 3600.0) % (24 * 3600);
        return Printf("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    }
    // Counts tenths of a minute, 600 to the hour: 5.5 hours is 3300, which splits into 5, 30 and 0
    // for "05:30.0".
    const long tenths = std::lround(hours * 600.0) % (24 * 600);
    return Printf("%02d:%02d.%d", static_cast<int>(tenths / 600),
                  static_cast<int>(tenths / 10 % 60), static_cast<int>(tenths % 10));
}

std::string FormatDeclination(double degrees, Precision precision) {
    // Values beyond a pole are held at 90 degrees.
    const double magnitude = std::fmin(std::fabs(degrees), 90.0);
    if (precision == Precision::High) {
        const long seconds = std::lround(magnitude * 3600.0);
        // The sign comes from the input, since the whole degrees may be zero: -0.25 gives
        // "-00*15:00". A value that rounds to nothing, such as -0.0001, gets '+', so no negative
        // zero goes out.
        const char sign = degrees < 0.0 && seconds > 0 ? '-' : '+';
        return sign + Printf("%02d*%02d:%02d", static_cast<int>(seconds / 3600),
                             static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    }
    // Rounds to the nearest minute instead of dropping the seconds: -12.3456 is 740.7 minutes,
    // sent as "-12*21".
    const long minutes = std::lround(magnitude * 60.0);
    const char sign = degrees < 0.0 && minutes > 0 ? '-' : '+';
    return sign +
           Printf("%02d*%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
}

std::string FormatLatitude(double degrees) {
    const long minutes = std::lround(std::fmin(std::fabs(degrees), 90.0) * 60.0);
    const char sign = degrees < 0.0 && minutes > 0 ? '-' : '+';
    return sign +
           Printf("%02d*%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
}

std::string FormatLongitude(double eastDegrees, LongitudeForm form) {
    if (form == LongitudeForm::WestwardFrom0To360) {
        // A place just east of Greenwich can round up to a full circle: 0.001 east is 21599.94
        // minutes, rounds to 21600 and wraps to "000*00".
        const long minutes = std::lround(velno::WrapDegrees360(-eastDegrees) * 60.0) % (360 * 60);
        return Printf("%03d*%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    }
    const double west = -velno::WrapDegrees180(eastDegrees);
    const long minutes = std::lround(std::fabs(west) * 60.0);
    // The minus is left off for zero and for exactly 180 degrees, where east and west name the
    // same meridian, so 180 east goes out as "180*00".
    if (west < 0.0 && minutes > 0 && minutes < 180 * 60) {
        return Printf("-%02d*%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    }
    return Printf("%03d*%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
}

int MountZoneMinutes(int offsetMinutesEast) {
    // Halves round away from zero: 345 minutes is 57.5 tenths of an hour, becomes 58 and gives
    // 348.
    return static_cast<int>(std::lround(offsetMinutesEast / 6.0)) * 6;
}

std::string FormatUtcOffset(int offsetMinutesEast) {
    // The mount wants the hours that take local time to UTC: the negated
    // east-positive offset. UTC+2 -> "-2.0", UTC-5:30 -> "+5.5".
    const int tenthsToAdd = -MountZoneMinutes(offsetMinutesEast) / 6;
    const char sign = tenthsToAdd < 0 ? '-' : '+';
    // Splitting the absolute value keeps the sign for offsets under an hour: 30 minutes east is -5
    // tenths, and -5 / 10 alone would be a plain 0. The result is "-0.5".
    const int magnitude = std::abs(tenthsToAdd);
    return sign + Printf("%d.%d", magnitude / 10, magnitude % 10);
}

std::string FormatLocalTime(const velno::CivilTime& local) {
    return Printf("%02d:%02d:%02d", local.hour, local.minute, local.second);
}

std::string FormatLocalDate(const velno::CivilTime& local) {
    // The added 100 keeps the two digits non-negative even for a year below zero.
    return Printf("%02d/%02d/%02d", local.month, local.day, ((local.year % 100) + 100) % 100);
}

std::optional<Precision> PrecisionOfRightAscension(std::string_view reply) {
    const std::optional<Sexagesimal> value = ParseSexagesimal(reply, kRightAscensionShape);
    if (!value) {
        return std::nullopt;
    }
    // Judges the form alone, with no range check, so even hours above 23 still tell the precision.
    if (value->hasSeconds) {
        return Precision::High;
    }
    if (value->hasMinuteTenths) {
        return Precision::Low;
    }
    return std::nullopt;
}

std::optional<double> ParseRightAscension(std::string_view reply) {
    const std::optional<Sexagesimal> value = ParseSexagesimal(reply, kRightAscensionShape);
    if (!value || !FieldsInRange(*value) || value->whole >= 24 ||
        !(value->hasSeconds || value->hasMinuteTenths)) {
        return std::nullopt;
    }
    return velno::WrapDegrees360(velno::HoursToDegrees(Magnitude(*value)));
}

std::optional<double> ParseDeclination(std::string_view reply) {
    const std::optional<Sexagesimal> value = ParseSexagesimal(reply, kDeclinationShape);
    // ParseSexagesimal takes tenths of a minute for any shape, so the forms without them have to
    // be refused here.
    if (!value || !FieldsInRange(*value) || value->hasMinuteTenths) {
        return std::nullopt;
    }
    const double magnitude = Magnitude(*value);
    // Tested on the full sum, because "+90*30" has whole degrees that would pass by themselves.
    if (magnitude > 90.0) {
        return std::nullopt;
    }
    return value->negative ? -magnitude : magnitude;
}

std::optional<double> ParseAzimuth(std::string_view reply) {
    const std::optional<Sexagesimal> value = ParseSexagesimal(reply, kAzimuthShape);
    if (!value || !FieldsInRange(*value) || value->hasMinuteTenths || value->whole >= 360) {
        return std::nullopt;
    }
    return Magnitude(*value);
}

std::optional<std::size_t> AngleBytesStillDue(AngleReply kind, std::string_view sofar) {
    switch (kind) {
        case AngleReply::RightAscension:
            return StillDue(kRightAscensionForms, sofar);
        case AngleReply::Declination:
            return StillDue(kDeclinationForms, sofar);
        case AngleReply::Azimuth:
            return StillDue(kAzimuthForms, sofar);
    }
    return std::nullopt;
}

std::optional<double> ParseSiteLatitude(std::string_view reply) {
    return ParseDeclination(reply);
}

std::optional<double> ParseSiteLongitude(std::string_view reply) {
    // Signed three digits (-180..180), signed two (an east value as ":Sg"
    // writes it), or three without a sign (0..360 westward).
    for (const Shape& shape : {kSignedLongitudeShape, kDeclinationShape, kAzimuthShape}) {
        const std::optional<Sexagesimal> value = ParseSexagesimal(reply, shape);
        if (!value) {
            continue;
        }
        // At most one of the shapes can fit: "-13*24" fails the three-digit shape at '*' and is
        // then read with two digits. Once a form fits, a range failure ends the search.
        const double west = value->negative ? -Magnitude(*value) : Magnitude(*value);
        const double limit = shape.withSign ? 180.0 : 360.0;
        if (!FieldsInRange(*value) || value->hasMinuteTenths || std::fabs(west) > limit ||
            (!shape.withSign && west >= limit)) {
            return std::nullopt;
        }
        // Both conventions meet here: "-13*24" gives west -13.4 and "346*36" gives west 346.6, and
        // negated and wrapped both are 13.4 east.
        return velno::WrapDegrees180(-west);
    }
    return std::nullopt;
}

std::optional<int> ParseUtcOffset(std::string_view reply) {
    if (!reply.empty() && reply.back() == '#') {
        reply.remove_suffix(1);
    }
    std::size_t pos = 0;
    if (reply.empty() || (reply[0] != '+' && reply[0] != '-')) {
        return std::nullopt;
    }
    const bool negative = reply[pos++] == '-';
    int hours = 0;
    if (!ReadDigits(reply, pos, 2, hours)) {
        return std::nullopt;
    }
    int tenths = 0;
    if (pos < reply.size()) {
        // A dot must be followed by exactly one digit and then the end of the text.
        if (reply[pos] != '.' || pos + 2 != reply.size() || !IsDigit(reply[pos + 1])) {
            return std::nullopt;
        }
        tenths = reply[pos + 1] - '0';
    }
    // A tenth of an hour is six minutes: "+05.5" gives 300 + 30 = 330 to add, hence -330 east.
    const int minutesToAdd = hours * 60 + tenths * 6;
    const int east = negative ? minutesToAdd : -minutesToAdd;
    if (!velno::IsPlausibleUtcOffset(east)) {
        return std::nullopt;
    }
    return east;
}

std::optional<std::int64_t> ParseMountClock(std::string_view localTime, std::string_view localDate,
                                            int offsetMinutesEast) {
    // "HH:MM:SS#" and "MM/DD/YY#": three two-digit fields each.
    auto fields = [](std::string_view text, char separator, int(&out)[3]) {
        if (!text.empty() && text.back() == '#') {
            text.remove_suffix(1);
        }
        std::size_t pos = 0;
        for (int i = 0; i < 3; ++i) {
            // A separator is expected before the second and third fields only, and is consumed by
            // the test itself.
            if ((i > 0 && (pos >= text.size() || text[pos++] != separator)) ||
                !ReadDigits(text, pos, 2, out[i])) {
                return false;
            }
        }
        return pos == text.size();
    };
    int time[3] = {};
    int date[3] = {};
    if (!fields(localTime, ':', time) || !fields(localDate, '/', date)) {
        return std::nullopt;
    }
    velno::CivilTime local;
    local.hour = time[0];
    local.minute = time[1];
    local.second = time[2];
    local.month = date[0];
    local.day = date[1];
    local.year = 2000 + date[2];
    // Converting there and back exposes days the month does not have: 02/30 comes back as a date
    // in March and no longer equals local. The range tests run first, so the conversion sees
    // plausible fields only.
    const bool valid = local.hour < 24 && local.minute < 60 && local.second < 60 &&
                       local.month >= 1 && local.month <= 12 && local.day >= 1 &&
                       velno::CivilTimeAt(velno::UnixSecondsOf(local)) == local;
    if (!valid) {
        return std::nullopt;
    }
    return velno::UnixSecondsOf(local) - offsetMinutesEast * 60LL;
}

ClockCommands ComposeClockCommands(std::int64_t unixSecondsUtc, int offsetMinutesEast,
                                   const CommandStyle& style) {
    // For an offset of 345 the mount is given 348, so at 12:00 UTC it gets 17:48 with "-5.8",
    // which leads back to 12:00. Using 345 here would put its UTC three minutes off.
    const velno::CivilTime local =
        velno::CivilTimeAt(unixSecondsUtc + MountZoneMinutes(offsetMinutesEast) * 60LL);
    return {Command("SG", FormatUtcOffset(offsetMinutesEast), style),
            Command("SL", FormatLocalTime(local), style),
            Command("SC", FormatLocalDate(local), style)};
}

SiteCommands ComposeSiteCommands(double latitudeDegrees, double eastLongitudeDegrees,
                                 LongitudeForm form, const CommandStyle& style) {
    return {Command("Sg", FormatLongitude(eastLongitudeDegrees, form), style),
            Command("St", FormatLatitude(latitudeDegrees), style)};
}

SlewStart ClassifySlewReply(char firstByte) {
    switch (firstByte) {
        case '0':
            return SlewStart::Started;
        case '1':
            return SlewStart::BelowHorizon;
        case '2':
            return SlewStart::AboveHighLimit;
        // Any other byte is reported as such, so the caller does not take it for a started slew or
        // a known refusal.
        default:
            return SlewStart::Unrecognised;
    }
}

std::optional<bool> ParseDistanceBars(std::string_view reply) {
    constexpr std::size_t kLongestBars = 32;
    if (reply.empty() || reply.back() != '#' || reply.size() > kLongestBars + 1) {
        return std::nullopt;
    }
    bool bars = false;
    for (const char byte : reply.substr(0, reply.size() - 1)) {
        const bool digitOrLetter = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                                   (byte >= 'a' && byte <= 'z');
        // Without the cast a bar byte of 0xFF would be negative where char is signed, fall below
        // 0x20 and be refused as a control byte.
        if (static_cast<unsigned char>(byte) < 0x20 || digitOrLetter || byte == '#') {
            return std::nullopt;
        }
        // One byte that is no space is enough; a lone '#' never enters the loop and yields false.
        bars = bars || byte != ' ';
    }
    return bars;
}

}  // namespace velno::lx200
