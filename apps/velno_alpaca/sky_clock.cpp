// Sidereal time and UTC dates, with ERFA's calendar and time-scale code.
#include "sky_clock.h"

#include <erfa.h>

#include <cmath>
#include <cstdio>

#include "base/angles.h"
#include "base/civil_time.h"

namespace velno_alpaca {
namespace {

// Julian days begin at noon, so the midnight that starts the Unix epoch falls on a half.
constexpr double kUnixEpochJd = 2440587.5;

// The two-part (quasi) Julian date ERFA takes for UTC: whole days apart from
// the fraction, so that milliseconds survive.
void JulianDate(SystemTime utc, double& day, double& fraction) {
    using namespace std::chrono;
    const long long millis = duration_cast<milliseconds>(utc.time_since_epoch()).count();
    // Rounds down for times before 1970 too, so that the fraction stays within [0, 1): -1 ms gives
    // day -1 and 86399999 ms, where plain division would give day 0 and a negative rest.
    const long long wholeDays = millis >= 0 ? millis / 86400000 : (millis - 86399999) / 86400000;
    day = kUnixEpochJd + static_cast<double>(wholeDays);
    fraction = static_cast<double>(millis - wholeDays * 86400000) / 86400000.0;
}

}  // namespace

double LocalSiderealHours(double longitudeDegrees, SystemTime utc) {
    double utc1 = 0, utc2 = 0, tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    JulianDate(utc, utc1, utc2);
    eraUtctai(utc1, utc2, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    // The first pair is the UT1 argument, given UTC; the second is terrestrial time, reached
    // through TAI.
    const double gast = eraGst06a(utc1, utc2, tt1, tt2);
    // Normalising after the longitude is added keeps the sum within a turn: 23 h at 30 degrees
    // east becomes 1 h.
    const double last = eraAnp(gast + velno::DegreesToRadians(longitudeDegrees));
    return velno::RadiansToHours(last);
}

std::string UtcText(SystemTime utc) {
    double day = 0, fraction = 0;
    JulianDate(utc, day, fraction);
    int year = 0, month = 0, dayOfMonth = 0, hmsf[4] = {};
    // A negative status is an unacceptable date. ERFA's positive one only warns of a dubious year,
    // and the text is still made.
    if (eraD2dtf("UTC", 3, day, fraction, &year, &month, &dayOfMonth, hmsf) < 0) {
        return "";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, dayOfMonth,
                  hmsf[0], hmsf[1], hmsf[2], hmsf[3]);
    return text;
}

std::optional<SystemTime> ParseUtcText(const std::string& text) {
    const std::optional<double> seconds = velno::ParseIsoUtc(text);
    if (!seconds) {
        return std::nullopt;
    }
    return SystemTime(
        std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(*seconds)));
}

}  // namespace velno_alpaca
