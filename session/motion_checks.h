// What the motion and site members check before anything reaches a driver,
// and what they check of a driver's answers before a host sees them.
#pragma once

namespace velno {

bool IsAxis(int axis);
bool IsGuideDirection(int direction);
bool IsTrackingRate(int rate);
bool IsPierSide(int side);
/// A guide pulse's length the contract allows: 0..VELNO_MAX_GUIDE_MS.
bool IsGuideDuration(int milliseconds);

/// A driver's list of rate ranges: `count` pairs {minimum, maximum} with
/// 0 <= minimum <= maximum, maximum > 0, all finite.
bool AreAxisRates(const double* ranges, int count);
/// Whether |degreesPerSecond| lies in one of the ranges (to a rounding step
/// of the ranges' own size); a rate of 0 is a stop and always passes.
bool RateIsInRanges(double degreesPerSecond, const double* ranges, int count);

/// A site as the contract gives it: latitude in [-pi/2, pi/2], longitude in
/// [-2pi, 2pi], an offset of at most a day either way.
bool IsSite(double latitude, double longitude, int utcOffsetMinutes);
/// A clock reading: finite and after 1970.
bool IsUtcSeconds(double utcSeconds);

}  // namespace velno
