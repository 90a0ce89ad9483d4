// Reading and writing angles.
//
// Every form is first brought to plain ASCII (the Unicode marks become
// d ' " and the minus sign a hyphen), then read as up to three fields:
// degrees or hours, minutes, seconds. Each field ends in a unit mark
// (h d m s ' "), a colon, a blank before the next number, or the end.
#include "base/angle_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velno {
namespace {

struct Replacement {
    const char* from;
    const char* to;
};

// Longest first, so "''" becomes a double prime before "'" is looked at.
constexpr Replacement kMarks[] = {
    {"\xC2\xB0", "d"},       // ° degree sign
    {"\xC2\xBA", "d"},       // º masculine ordinal, often typed for a degree
    {"\xE2\x80\xB2", "'"},   // ′ prime
    {"\xE2\x80\xB3", "\""},  // ″ double prime
    {"\xE2\x80\x99", "'"},   // ’ typographic apostrophe
    {"\xE2\x80\x9D", "\""},  // ” typographic quote
    {"\xE2\x88\x92", "-"},   // − minus sign
    {"''", "\""},
};

// The text in ASCII, lower case, without surrounding blanks.
std::string Normalize(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const Replacement& mark : kMarks) {
            std::string from = mark.from;
            if (text.compare(i, from.size(), from) == 0) {
                out += mark.to;
                i += from.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            ++i;
        }
    }
    size_t begin = out.find_first_not_of(' ');
    size_t end = out.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : out.substr(begin, end - begin + 1);
}

struct Field {
    double value = 0.0;
    bool fractional = false;
    char mark = 0;  // h d m s ' " : or ' ' (blank before the next number) or 0 (end)
};

// A number the user typed in sexagesimal form, before units are applied.
struct Sexagesimal {
    bool negative = false;
    bool signed_ = false;
    std::vector<Field> fields;
};

bool IsUnitMark(char c) {
    return std::string("hdms'\":").find(c) != std::string::npos;
}

// Reads "[sign] field [field [field]]"; returns an error text or "".
std::string ReadSexagesimal(const std::string& text, Sexagesimal& out) {
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.signed_ = true;
        out.negative = text[i] == '-';
        ++i;
        skipBlanks();
    }
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
            ++i;
        }
        std::string number = text.substr(start, i - start);
        if (number.empty() || number == "." || number.find('.') != number.rfind('.')) {
            return i < text.size() && number.empty()
                       ? "unexpected '" + std::string(1, text[i]) + "'"
                       : "\"" + number + "\" is not a number";
        }
        Field field;
        field.value = std::stod(number);
        field.fractional = number.find('.') != std::string::npos;
        skipBlanks();
        if (i < text.size() && IsUnitMark(text[i])) {
            field.mark = text[i++];
            skipBlanks();
        } else if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            field.mark = ' ';
        } else if (i < text.size()) {
            return "unexpected '" + std::string(1, text[i]) + "'";
        }
        out.fields.push_back(field);
        if (out.fields.size() > 3) {
            return "too many fields (at most degrees or hours, minutes, seconds)";
        }
    }
    if (out.fields.empty()) {
        return "no number given";
    }
    return {};
}

bool MarkAllowed(size_t index, char mark, bool last) {
    static const std::string kAllowed[] = {"hd: ", "m': ", "s\""};
    if (mark == 0) {
        return true;
    }
    if ((mark == ':' || mark == ' ') && last) {
        return false;  // "5:" promises a field that never comes
    }
    return kAllowed[index].find(mark) != std::string::npos;
}

// Checks the fields' marks and ranges; sets `value` (in the first field's
// unit) and `unit` ('h', 'd' or 0 when the first field named none).
std::string Combine(const Sexagesimal& reading, double& value, char& unit) {
    const auto& fields = reading.fields;
    const char* names[] = {"first", "minutes", "seconds"};
    for (size_t k = 0; k < fields.size(); ++k) {
        const bool last = k + 1 == fields.size();
        if (!MarkAllowed(k, fields[k].mark, last)) {
            return std::string("the mark after the ") + names[k] + " field is out of place";
        }
        if (fields[k].fractional && !last) {
            return "only the last field may have a fraction";
        }
        if (k > 0 && fields[k].value >= 60.0) {
            return std::string(names[k]) + " must be below 60";
        }
    }
    unit = fields[0].mark == 'h' || fields[0].mark == 'd' ? fields[0].mark : 0;
    value = 0.0;
    double scale = 1.0;
    for (const Field& field : fields) {
        value += field.value * scale;
        scale /= 60.0;
    }
    if (reading.negative) {
        value = -value;
    }
    return {};
}

Reading Fail(const std::string& what, const std::string& text, const std::string& why) {
    return Reading::Error("bad " + what + " \"" + text + "\": " + why);
}

std::string PrintNumber(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Splits a whole angle in seconds (of time or arc) into its three fields.
struct Parts {
    long long first;
    int minutes;
    int seconds;
};
Parts Split(long long totalSeconds) {
    return {totalSeconds / 3600, static_cast<int>(totalSeconds / 60 % 60),
            static_cast<int>(totalSeconds % 60)};
}

// True when `degrees` is negative by at least half a second of arc, so that
// its rounded form is not zero and needs a minus sign or a W/S.
bool NegativeToTheSecond(double degrees) {
    return degrees < 0 && std::llround(-degrees * 3600.0) > 0;
}

std::string FormatArc(double degrees, const char* format) {
    Parts p = Split(std::llround(std::fabs(degrees) * 3600.0));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, p.first, p.minutes, p.seconds);
    return buffer;
}

// Takes a hemisphere letter off the front or back of a latitude or
// longitude. `letters` is "ns" or "ew"; the first one is positive.
struct Hemisphere {
    std::string rest;
    int sign = 0;  // +1, -1, or 0 when no letter was given
    std::string error;
};
Hemisphere TakeHemisphere(const std::string& text, const std::string& letters,
                          const std::string& wrong) {
    Hemisphere h{text, 0, {}};
    if (text.empty()) {
        return h;
    }
    const bool atEnd = std::isalpha(static_cast<unsigned char>(text.back())) != 0;
    const char letter = atEnd ? text.back() : text.front();
    if (!std::isalpha(static_cast<unsigned char>(letter))) {
        return h;
    }
    if (wrong.find(letter) != std::string::npos) {
        h.error = std::string("use ") + static_cast<char>(std::toupper(letters[0])) + " or " +
                  static_cast<char>(std::toupper(letters[1])) + " here";
        return h;
    }
    const size_t which = letters.find(letter);
    if (which == std::string::npos) {
        return h;  // not a hemisphere: the number reader reports it
    }
    h.rest = atEnd ? text.substr(0, text.size() - 1) : text.substr(1);
    // "33d52m10s": the s closes the seconds and names no hemisphere.
    if (atEnd && letter == 's' && !h.rest.empty() &&
        std::isdigit(static_cast<unsigned char>(h.rest.back())) &&
        h.rest.find('m') != std::string::npos) {
        h.error = "ambiguous 's': write the hemisphere after the seconds, e.g. 33d52m10sS";
        return h;
    }
    h.sign = which == 0 ? 1 : -1;
    size_t begin = h.rest.find_first_not_of(' ');
    size_t end = h.rest.find_last_not_of(' ');
    h.rest = begin == std::string::npos ? std::string() : h.rest.substr(begin, end - begin + 1);
    return h;
}

// Reads an angle in degrees, within +-limit, with an optional hemisphere
// letter from `letters` (none when it is empty).
Reading ParseDegrees(const std::string& text, const std::string& what, const std::string& letters,
                     const std::string& wrong, double limit) {
    Hemisphere h = TakeHemisphere(Normalize(text), letters, wrong);
    if (!h.error.empty()) {
        return Fail(what, text, h.error);
    }
    Sexagesimal reading;
    std::string error = ReadSexagesimal(h.rest, reading);
    if (!error.empty()) {
        return Fail(what, text, error);
    }
    if (reading.signed_ && h.sign != 0) {
        return Fail(what, text, "give a sign or a hemisphere letter, not both");
    }
    double value = 0.0;
    char unit = 0;
    error = Combine(reading, value, unit);
    if (!error.empty()) {
        return Fail(what, text, error);
    }
    if (unit == 'h') {
        return Fail(what, text, what + " is given in degrees, not hours");
    }
    if (h.sign < 0) {
        value = -value;
    }
    if (std::fabs(value) > limit) {
        char range[64];
        std::snprintf(range, sizeof range, "must lie between -%g and %g degrees", limit, limit);
        return Fail(what, text, range);
    }
    return Reading::Value(value);
}

}  // namespace

Reading ParseRightAscension(const std::string& text) {
    const std::string what = "right ascension";
    Sexagesimal reading;
    std::string error = ReadSexagesimal(Normalize(text), reading);
    if (!error.empty()) {
        return Fail(what, text, error);
    }
    if (reading.negative) {
        return Fail(what, text, "right ascension is never negative");
    }
    double value = 0.0;
    char unit = 0;
    error = Combine(reading, value, unit);
    if (!error.empty()) {
        return Fail(what, text, error);
    }
    if (unit == 'd') {
        if (value >= 360.0) {
            return Fail(what, text, "degrees must be below 360");
        }
        return Reading::Value(value / 15.0);
    }
    if (value >= 24.0) {
        return Fail(what, text,
                    unit == 'h' ? "hours must be below 24"
                                : "hours must be below 24 (for degrees write e.g. 83.82d)");
    }
    return Reading::Value(value);
}

// A declination is a geographic-style angle without hemisphere letters.
Reading ParseDeclination(const std::string& text) {
    return ParseDegrees(text, "declination", "", "", 90.0);
}

Reading ParseLatitude(const std::string& text) {
    return ParseDegrees(text, "latitude", "ns", "ew", 90.0);
}

Reading ParseLongitude(const std::string& text) {
    return ParseDegrees(text, "longitude", "ew", "n", 180.0);
}

Reading ParseUtcOffset(const std::string& text) {
    const std::string what = "UTC offset";
    std::string normal = Normalize(text);
    for (const char* prefix : {"utc", "gmt"}) {
        if (normal.compare(0, 3, prefix) == 0) {
            normal = normal.substr(3);
        }
    }
    Sexagesimal reading;
    std::string error = ReadSexagesimal(normal, reading);
    if (!error.empty()) {
        return Fail(what, text, error);
    }
    if (reading.fields.size() > 2 || reading.fields[0].mark == 'd') {
        return Fail(what, text, "write hours, e.g. +1, -5 or +5:30");
    }
    double hours = 0.0;
    char unit = 0;
    error = Combine(reading, hours, unit);
    if (!error.empty()) {
        return Fail(what, text, error);
    }
    if (std::fabs(hours) > 14.0) {
        return Fail(what, text, "must lie between -14 and +14 hours");
    }
    return Reading::Value(std::round(hours * 60.0));
}

std::string FormatRightAscension(double hours) {
    constexpr long long kTenthsPerDay = 24LL * 36000;
    long long tenths = std::llround(hours * 36000.0) % kTenthsPerDay;
    if (tenths < 0) {
        tenths += kTenthsPerDay;
    }
    Parts p = Split(tenths / 10);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lldh%02dm%02d.%llds", p.first, p.minutes, p.seconds,
                  tenths % 10);
    return buffer;
}

std::string FormatDeclination(double degrees) {
    return (NegativeToTheSecond(degrees) ? "-" : "+") +
           FormatArc(degrees, "%02lld\xC2\xB0%02d'%02d\"");
}

std::string FormatAzimuth(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0) {
        wrapped += 360.0;
    }
    if (std::llround(wrapped * 3600.0) >= 360LL * 3600) {
        wrapped = 0.0;
    }
    return FormatArc(wrapped, "%03lld\xC2\xB0%02d'%02d\"");
}

std::string FormatLatitude(double degrees) {
    return FormatArc(degrees, "%02lld\xC2\xB0%02d'%02d\"") +
           (NegativeToTheSecond(degrees) ? "S" : "N");
}

std::string FormatLongitude(double degrees) {
    return FormatArc(degrees, "%03lld\xC2\xB0%02d'%02d\"") +
           (NegativeToTheSecond(degrees) ? "W" : "E");
}

std::string FormatDegrees(double degrees) {
    std::string text = PrintNumber(degrees, "%.3f");
    if (text == "-0.000") {
        text = "0.000";
    }
    return text + "\xC2\xB0";
}

std::string FormatUtcOffset(int minutes) {
    char buffer[32];
    const int magnitude = minutes < 0 ? -minutes : minutes;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return buffer;
}

}  // namespace velno
