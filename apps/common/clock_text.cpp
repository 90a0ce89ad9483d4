// The computer's clock as the programs show it, read through the one UTC
// offset of base/civil_time.h (the drivers' clock commands use the same).
#include <cmath>
#include <cstdio>

#include "base/angle_text.h"
#include "base/civil_time.h"
#include "system.h"

namespace velno::programs {
namespace {

std::string DateAndTime(const velno::CivilTime& t, bool withSeconds) {
    char text[32];
    if (withSeconds) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d local time on %04d-%02d-%02d", t.hour, t.minute,
                      t.year, t.month, t.day);
    }
    return text;
}

}  // namespace

std::string UtcNowText() {
    return DateAndTime(velno::CivilTimeAt(velno::CurrentUnixSeconds()), true) + " UTC";
}

std::string LocalTimeText(double utcSeconds) {
    const auto when = static_cast<std::int64_t>(std::floor(utcSeconds + 30.0));  // to the minute
    const int offset = velno::ComputerUtcOffsetMinutes(when);
    return DateAndTime(velno::CivilTimeAt(when + offset * 60), false) + " (UTC" +
           velno::FormatUtcOffset(offset) + ")";
}

}  // namespace velno::programs
