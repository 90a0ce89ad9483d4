// Calendar arithmetic on whole days (the days-from-civil method on 400-year
// eras), so that the drivers' time commands are pure functions of their
// inputs and do not depend on the process's time zone.
#include "base/civil_time.h"

#include <chrono>
#include <ctime>

namespace velno {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward minus infinity, where C++ division truncates toward zero: -1 / 86400 is 0, but the
// second before 1970 belongs to day -1. The divisor must not be zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

// Counts years from 1 March, so a leap day falls at the end of the year and shifts no later month.
// The day is not checked: 31 April gives the same number as 1 May.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    // Days before the month, March being 0: April (1) gives 155 / 5 = 31, May (2) gives 308 / 5 =
    // 61.
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days; 719468 days lie between 1 March of year 0 and 1 January
    // 1970.
    return era * 146097 + dayOfEra - 719468;
}

// Reads exactly `digits` digits at `pos`, then `separator` unless it is '\0'.
bool ReadField(std::string_view text, std::size_t& pos, int digits, int& value, char separator) {
    value = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') {
            return false;
        }
        value = value * 10 + (text[pos] - '0');
    }
    if (separator == '\0') {
        return true;
    }
    if (pos >= text.size() || text[pos] != separator) {
        return false;
    }
    ++pos;
    return true;
}

}  // namespace

CivilTime CivilTimeAt(std::int64_t unixSeconds) {
    const std::int64_t days = FloorDiv(unixSeconds, kSecondsPerDay);
    // Flooring keeps this in 0..86399 before 1970 too: -1 gives day -1 and second 86399, 23:59:59.
    const std::int64_t secondOfDay = unixSeconds - days * kSecondsPerDay;

    const std::int64_t shifted = days + 719468;
    const std::int64_t era = FloorDiv(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    // The corrections take out leap days before dividing by 365. Day 1460, the leap day closing
    // year 3, gives 1459 / 365 = 3; uncorrected it would give 4.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of DaysFromCivil: day 30 gives 152 / 153 = 0 (March), day 31 gives
    // 157 / 153 = 1 (April).
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;

    CivilTime time;
    time.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    time.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    return time;
}

std::int64_t UnixSecondsOf(const CivilTime& time) {
    return DaysFromCivil(time.year, time.month, time.day) * kSecondsPerDay + time.hour * 3600 +
           time.minute * 60 + time.second;
}

std::int64_t CurrentUnixSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::optional<double> ParseIsoUtc(std::string_view text) {
    CivilTime civil;
    std::size_t pos = 0;
    // The reads share `pos`, so their order is the format, and && stops at the first mismatch.
    const bool fields =
        ReadField(text, pos, 4, civil.year, '-') && ReadField(text, pos, 2, civil.month, '-') &&
        ReadField(text, pos, 2, civil.day, 'T') && ReadField(text, pos, 2, civil.hour, ':') &&
        ReadField(text, pos, 2, civil.minute, ':') && ReadField(text, pos, 2, civil.second, '\0');
    if (!fields) {
        return std::nullopt;
    }
    double fraction = 0.0;
    if (pos < text.size() && text[pos] == '.') {
        double scale = 0.1;
        const std::size_t first = ++pos;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10) {
            fraction += (text[pos] - '0') * scale;
        }
        // A point must be followed by at least one digit.
        if (pos == first) {
            return std::nullopt;
        }
    }
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    }
    // The round trip catches days the month lacks: 2023-02-29 comes back as 1 March and differs. A
    // leap second, :60, is refused.
    const bool valid = pos == text.size() && civil.hour < 24 && civil.minute < 60 &&
                       civil.second < 60 && civil.month >= 1 && civil.month <= 12 &&
                       civil.day >= 1 && CivilTimeAt(UnixSecondsOf(civil)) == civil;
    if (!valid) {
        return std::nullopt;
    }
    return static_cast<double>(UnixSecondsOf(civil)) + fraction;
}

double CurrentUtcSeconds() {
    using namespace std::chrono;
    // system_clock counts POSIX time on every platform built for.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
}

}  // namespace velno
