// LX200 framing, formatting and parsing.
#include "sim/lx200_codec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velno::sim::lx200 {
namespace {

// The longest command a client sends is a site name or a date with spaces;
// anything longer is noise.
constexpr size_t kLongestCommand = 40;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a text left to right: digit groups, single separators, a sign.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {
        while (pos_ < text_.size() && text_[pos_] == ' ') {
            ++pos_;
        }
    }
    // A group of minDigits..maxDigits decimal digits.
    bool Number(size_t minDigits, size_t maxDigits, int& value) {
        size_t count = 0;
        value = 0;
        while (pos_ < text_.size() && IsDigit(text_[pos_]) && count < maxDigits) {
            value = value * 10 + (text_[pos_++] - '0');
            ++count;
        }
        return count >= minDigits;
    }
    // One character that is not a digit; `separator` tells which.
    bool Separator(char& separator) {
        if (pos_ >= text_.size() || IsDigit(text_[pos_])) {
            return false;
        }
        separator = text_[pos_++];
        return true;
    }
    // -1 for '-', +1 for '+' or no sign at all.
    int Sign() {
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) {
            return text_[pos_++] == '-' ? -1 : 1;
        }
        return 1;
    }
    bool AtEnd() const { return pos_ == text_.size(); }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Whole units, minutes and seconds of |value| rounded to `step` seconds,
// with the carries done.
struct Sexagesimal {
    long units, minutes, seconds;
};

Sexagesimal Split(double value, int stepSeconds) {
    const long total = std::lround(std::fabs(value) * 3600.0 / stepSeconds) * stepSeconds;
    return Sexagesimal{total / 3600, (total / 60) % 60, total % 60};
}

std::string Printf(const char* format, long a, long b, long c = 0, long d = 0) {
    char text[48];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// "sDD*MM[:SS]" with 2 or 3 degree digits, as given by `withSeconds` etc.
std::optional<double> ParseDegrees(std::string_view text, size_t maxDegreeDigits,
                                   bool secondsAllowed, double limit) {
    Scanner scan(text);
    const int sign = scan.Sign();
    int degrees = 0, minutes = 0, seconds = 0;
    char separator = 0;
    if (!scan.Number(1, maxDegreeDigits, degrees) || !scan.Separator(separator) ||
        !scan.Number(1, 2, minutes)) {
        return std::nullopt;
    }
    if (secondsAllowed && !scan.AtEnd() &&
        (!scan.Separator(separator) || !scan.Number(1, 2, seconds))) {
        return std::nullopt;
    }
    if (!scan.AtEnd() || minutes >= 60 || seconds >= 60) {
        return std::nullopt;
    }
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    if (value > limit) {
        return std::nullopt;
    }
    return sign * value;
}

}  // namespace

std::vector<Frame> Framer::Feed(std::string_view bytes) {
    std::vector<Frame> frames;
    for (const char byte : bytes) {
        if (!inCommand_) {
            if (byte == kAck) {
                frames.push_back(Frame{true, {}});
            }
            inCommand_ = byte == ':';
        } else if (byte == '#') {
            frames.push_back(Frame{false, pending_});
            inCommand_ = false;
            pending_.clear();
        } else if (pending_.size() >= kLongestCommand) {
            inCommand_ = false;
            pending_.clear();
        } else {
            pending_.push_back(byte);
        }
    }
    return frames;
}

std::string FormatRa(double hours, Precision precision) {
    const double wrapped = std::fmod(std::fmod(hours, 24.0) + 24.0, 24.0);
    if (precision == Precision::kHigh) {
        const Sexagesimal s = Split(wrapped, 1);
        return Printf("%02ld:%02ld:%02ld", s.units % 24, s.minutes, s.seconds);
    }
    const Sexagesimal s = Split(wrapped, 6);  // tenths of a minute
    return Printf("%02ld:%02ld.%ld", s.units % 24, s.minutes, s.seconds / 6);
}

std::string FormatSignedDegrees(double degrees, Precision precision) {
    const int step = precision == Precision::kHigh ? 1 : 60;
    const Sexagesimal s = Split(degrees, step);
    const bool negative = degrees < 0 && (s.units || s.minutes || s.seconds);
    const char* format = precision == Precision::kHigh ? "%02ld*%02ld:%02ld" : "%02ld*%02ld";
    return (negative ? "-" : "+") + Printf(format, s.units, s.minutes, s.seconds);
}

std::string FormatAzimuth(double degrees, Precision precision) {
    const double wrapped = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    if (precision == Precision::kHigh) {
        const Sexagesimal s = Split(wrapped, 1);
        return Printf("%03ld*%02ld:%02ld", s.units % 360, s.minutes, s.seconds);
    }
    const Sexagesimal s = Split(wrapped, 60);
    return Printf("%03ld*%02ld", s.units % 360, s.minutes);
}

std::string FormatLatitude(double degrees) {
    return FormatSignedDegrees(degrees, Precision::kLow);
}

std::string FormatLongitude(double eastDegrees) {
    const double west = -eastDegrees;
    const Sexagesimal s = Split(west, 60);
    const bool negative = west < 0 && (s.units || s.minutes);
    return (negative ? "-" : "+") + Printf("%03ld*%02ld", s.units, s.minutes);
}

std::string FormatUtcOffset(int minutesEast) {
    const int toUtc = -minutesEast;  // minutes to add to local time
    const std::string sign = toUtc < 0 ? "-" : "+";
    const int magnitude = std::abs(toUtc);
    if (magnitude % 60 == 0) {
        return sign + Printf("%02ld", magnitude / 60, 0);
    }
    const long tenths = std::lround(magnitude / 6.0);
    return sign + Printf("%02ld.%ld", tenths / 10, tenths % 10);
}

std::string FormatDate(const CivilTime& time) {
    return Printf("%02ld/%02ld/%02ld", time.month, time.day, ((time.year % 100) + 100) % 100);
}

std::string FormatTime(const CivilTime& time) {
    return Printf("%02ld:%02ld:%02ld", time.hour, time.minute,
                  static_cast<long>(std::floor(time.second)));
}

std::optional<double> ParseRa(std::string_view text) {
    Scanner scan(text);
    int hours = 0, minutes = 0, rest = 0;
    char separator = 0;
    if (!scan.Number(1, 2, hours) || !scan.Separator(separator) || !scan.Number(1, 2, minutes) ||
        !scan.Separator(separator)) {
        return std::nullopt;
    }
    const bool tenths = separator == '.';
    if (!scan.Number(1, tenths ? 1 : 2, rest) || !scan.AtEnd()) {
        return std::nullopt;
    }
    if (hours >= 24 || minutes >= 60 || rest >= 60) {
        return std::nullopt;
    }
    const double seconds = tenths ? rest * 6.0 : rest;
    return hours + minutes / 60.0 + seconds / 3600.0;
}

std::optional<double> ParseDec(std::string_view text) {
    return ParseDegrees(text, 2, true, 90);
}

std::optional<double> ParseLatitude(std::string_view text) {
    return ParseDegrees(text, 2, true, 90);
}

std::optional<double> ParseLongitude(std::string_view text) {
    const std::optional<double> west = ParseDegrees(text, 3, true, 360);
    if (!west) {
        return std::nullopt;
    }
    double east = -*west;
    if (east <= -180) {
        east += 360;
    } else if (east > 180) {
        east -= 360;
    }
    return east;
}

std::optional<int> ParseUtcOffset(std::string_view text) {
    Scanner scan(text);
    const int sign = scan.Sign();
    int hours = 0, tenths = 0;
    char separator = 0;
    if (!scan.Number(1, 2, hours)) {
        return std::nullopt;
    }
    if (!scan.AtEnd() && (!scan.Separator(separator) || separator != '.' ||
                          !scan.Number(1, 1, tenths) || !scan.AtEnd())) {
        return std::nullopt;
    }
    const int minutesToUtc = sign * (hours * 60 + tenths * 6);
    if (std::abs(minutesToUtc) > 14 * 60) {
        return std::nullopt;
    }
    return -minutesToUtc;
}

std::optional<CivilTime> ParseDate(std::string_view text) {
    Scanner scan(text);
    CivilTime date;
    int year = 0;
    char separator = 0;
    if (!scan.Number(2, 2, date.month) || !scan.Separator(separator) ||
        !scan.Number(2, 2, date.day) || !scan.Separator(separator) || !scan.Number(2, 2, year) ||
        !scan.AtEnd()) {
        return std::nullopt;
    }
    date.year = 2000 + year;
    if (!IsValidCivil(date)) {
        return std::nullopt;
    }
    return date;
}

std::optional<CivilTime> ParseTime(std::string_view text) {
    Scanner scan(text);
    CivilTime time;
    int second = 0;
    char separator = 0;
    if (!scan.Number(1, 2, time.hour) || !scan.Separator(separator) ||
        !scan.Number(2, 2, time.minute) || !scan.Separator(separator) ||
        !scan.Number(2, 2, second) || !scan.AtEnd()) {
        return std::nullopt;
    }
    time.second = second;
    if (!IsValidCivil(time)) {
        return std::nullopt;
    }
    return time;
}

}  // namespace velno::sim::lx200
