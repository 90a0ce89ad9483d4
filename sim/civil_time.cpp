// Calendar arithmetic on day numbers (days since 1970-01-01), using the
// well-known era/day-of-era decomposition of the Gregorian calendar.
#include "sim/civil_time.h"

#include <cmath>

namespace velno::sim {
namespace {

constexpr double kSecondsPerDay = 86400.0;

long DaysFromDate(long year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void DateFromDays(long days, int& year, int& month, int& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

double SecondsFromCivil(const CivilTime& time) {
    const double days = static_cast<double>(DaysFromDate(time.year, time.month, time.day));
    return days * kSecondsPerDay + time.hour * 3600.0 + time.minute * 60.0 + time.second;
}

CivilTime CivilFromSeconds(double seconds) {
    const double days = std::floor(seconds / kSecondsPerDay);
    double rest = seconds - days * kSecondsPerDay;
    CivilTime time;
    DateFromDays(static_cast<long>(days), time.year, time.month, time.day);
    time.hour = static_cast<int>(rest / 3600.0);
    rest -= time.hour * 3600.0;
    time.minute = static_cast<int>(rest / 60.0);
    time.second = rest - time.minute * 60.0;
    return time;
}

bool IsValidCivil(const CivilTime& time) {
    if (time.month < 1 || time.month > 12 || time.day < 1) {
        return false;
    }
    if (time.day > DaysInMonth(time.year, time.month)) {
        return false;
    }
    return time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
           time.second >= 0 && time.second < 60;
}

}  // namespace velno::sim
