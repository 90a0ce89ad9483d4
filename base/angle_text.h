// Angles as astronomers type and read them.
//
// Right ascension is read in hours ("05h35m17s", "5:35:17.3", "5h35.3m", or a
// plain number of hours) or in degrees of arc ("83.82d", "83.82°"). The other
// angles are read in degrees: "-05°23′28″", "-5:23:28", "-05d23m28s",
// "-5.391". Latitude and longitude take a sign or a hemisphere letter
// (N/S, E/W) before or after the number. The Unicode degree, prime and
// double-prime marks and the minus sign are read like their ASCII forms.
#pragma once

#include <optional>
#include <string>

namespace velno {

/// What reading a typed value gave: the value, or a message saying why not.
struct Reading {
    std::optional<double> value;
    std::string error;

    static Reading Value(double v) { return {v, {}}; }
    static Reading Error(std::string why) { return {std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
};

/// Hours in [0, 24).
Reading ParseRightAscension(const std::string& text);
/// Degrees in [-90, 90].
Reading ParseDeclination(const std::string& text);
/// Degrees in [-90, 90], north positive.
Reading ParseLatitude(const std::string& text);
/// Degrees in [-180, 180], EAST positive.
Reading ParseLongitude(const std::string& text);
/// Minutes east of UTC, from hours: "+1", "-5", "+5:30", "5.5", "UTC+2".
Reading ParseUtcOffset(const std::string& text);

/// "05h35m17.3s", rounded to a tenth of a second of time.
std::string FormatRightAscension(double hours);
/// "-05°23'28\"", signed, rounded to a second of arc.
std::string FormatDeclination(double degrees);
/// "123°45'06\"", in [0, 360).
std::string FormatAzimuth(double degrees);
/// "51°28'38\"N"
std::string FormatLatitude(double degrees);
/// "000°00'05\"W"
std::string FormatLongitude(double degrees);
/// "83.822°"
std::string FormatDegrees(double degrees);
/// "+01:00", "-05:00", "+05:30"
std::string FormatUtcOffset(int minutes);

}  // namespace velno
