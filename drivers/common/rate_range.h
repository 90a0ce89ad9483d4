// Move rates and tracking rates as a driver hands them to the library.
#pragma once

#include <vector>

namespace velno::drivers {

/// A range of move rates in degrees per second; a fixed speed has
/// minimum == maximum.
struct RateRange {
    double minimum;
    double maximum;
};

/// Writes `ranges` as {minimum, maximum} pairs into `out` (room for
/// `capacity` pairs) and their number into *count. False, with nothing
/// written, when they do not fit.
inline bool WriteRateRanges(const std::vector<RateRange>& ranges, double* out, int capacity,
                            int* count) {
    if (static_cast<int>(ranges.size()) > capacity) {
        return false;
    }
    for (const RateRange& range : ranges) {
        *out++ = range.minimum;
        *out++ = range.maximum;
    }
    *count = static_cast<int>(ranges.size());
    return true;
}

/// Writes the VELNO_TRACK_... `rates` into `out` (room for `capacity`) and
/// their number into *count. False, with nothing written, when they do not
/// fit.
inline bool WriteTrackingRates(const std::vector<int>& rates, int* out, int capacity, int* count) {
    if (static_cast<int>(rates.size()) > capacity) {
        return false;
    }
    for (int rate : rates) {
        *out++ = rate;
    }
    *count = static_cast<int>(rates.size());
    return true;
}

}  // namespace velno::drivers
