// The members for motion beyond goto, tracking, pier side, home, and the
// site and clock the mount keeps. Each reaches the driver only while one is
// loaded that exports the function (VELNO_NOT_SUPPORTED otherwise), never
// with a value the contract rules out (VELNO_INVALID_VALUE, nothing called),
// and hands a driver's answer on only when it is one the contract allows:
// a host never sees a NaN rate or a pier side of 7 as a reading.
#include <algorithm>
#include <cmath>

#include "session/motion_checks.h"
#include "session/session_state.h"
#include "velno/driver.h"
#include "velno/telescope.h"

using velno::BoundEntry;
using velno::EntryPoint;

namespace {

int Timeout() {
    return velno::State().Link.CommTimeout();
}

// The contract's results are 1 and 0; a driver that answers otherwise must
// not be mistaken for the library's own negative codes.
int DriverResult(int result) {
    return result > 0 ? 1 : 0;
}

struct RateRanges {
    double pairs[2 * VELNO_MAX_AXIS_RATES] = {};
    int count = 0;
};

// 1 with the driver's ranges for `axis`, else the failed result.
int ReadAxisRates(DriverAxisRatesFn axisRates, int axis, RateRanges& ranges) {
    const int result =
        DriverResult(axisRates(axis, ranges.pairs, VELNO_MAX_AXIS_RATES, &ranges.count, Timeout()));
    return result == 1 && velno::AreAxisRates(ranges.pairs, ranges.count) ? 1 : 0;
}

struct TrackingRateList {
    int rates[VELNO_MAX_TRACKING_RATES] = {};
    int count = 0;
};

int ReadTrackingRates(DriverTrackingRatesFn trackingRates, TrackingRateList& list) {
    const int result =
        DriverResult(trackingRates(list.rates, VELNO_MAX_TRACKING_RATES, &list.count, Timeout()));
    if (result != 1 || list.count < 1 || list.count > VELNO_MAX_TRACKING_RATES) {
        return 0;
    }
    return std::all_of(list.rates, list.rates + list.count, velno::IsTrackingRate) ? 1 : 0;
}

// A yes/no the driver writes: zeroed first, so a driver that writes nothing
// hands back "no", and any nonzero answer is 1.
template <typename Fn>
int ReadFlag(Fn read, int& flag) {
    int answer = 0;
    const int result = DriverResult(read(&answer, Timeout()));
    if (result == 1) {
        flag = answer != 0 ? 1 : 0;
    }
    return result;
}

}  // namespace

int CTelescope::AxisRates(int axis, double* ranges, int capacity, int& count) {
    auto axisRates = BoundEntry<EntryPoint::DriverAxisRates>();
    if (axisRates == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    if (!velno::IsAxis(axis) || capacity < 0 || (capacity > 0 && ranges == nullptr)) {
        return VELNO_INVALID_VALUE;
    }
    RateRanges driverRanges;
    if (ReadAxisRates(axisRates, axis, driverRanges) != 1) {
        return 0;
    }
    count = std::min(capacity, driverRanges.count);
    std::copy(driverRanges.pairs, driverRanges.pairs + 2 * count, ranges);
    return 1;
}

int CTelescope::MoveAxis(int axis, double degreesPerSecond) {
    auto moveAxis = BoundEntry<EntryPoint::DriverMoveAxis>();
    if (moveAxis == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    if (!velno::IsAxis(axis) || !std::isfinite(degreesPerSecond)) {
        return VELNO_INVALID_VALUE;
    }
    if (degreesPerSecond != 0.0) {
        // A rate the driver has not listed never reaches it; a driver that
        // lists none can only stop.
        auto axisRates = BoundEntry<EntryPoint::DriverAxisRates>();
        if (axisRates == nullptr) {
            return VELNO_INVALID_VALUE;
        }
        RateRanges ranges;
        if (ReadAxisRates(axisRates, axis, ranges) != 1) {
            return 0;
        }
        if (!velno::RateIsInRanges(degreesPerSecond, ranges.pairs, ranges.count)) {
            return VELNO_INVALID_VALUE;
        }
    }
    return DriverResult(moveAxis(axis, degreesPerSecond, Timeout()));
}

int CTelescope::PulseGuide(int direction, int milliseconds) {
    auto pulseGuide = BoundEntry<EntryPoint::DriverPulseGuide>();
    if (pulseGuide == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    if (!velno::IsGuideDirection(direction) || !velno::IsGuideDuration(milliseconds)) {
        return VELNO_INVALID_VALUE;
    }
    return DriverResult(pulseGuide(direction, milliseconds, Timeout()));
}

int CTelescope::IsPulseGuiding(int& guiding) {
    auto isPulseGuiding = BoundEntry<EntryPoint::DriverIsPulseGuiding>();
    return isPulseGuiding != nullptr ? ReadFlag(isPulseGuiding, guiding) : VELNO_NOT_SUPPORTED;
}

int CTelescope::GetGuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond) {
    auto getGuideRates = BoundEntry<EntryPoint::DriverGetGuideRates>();
    if (getGuideRates == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    double ra = NAN;
    double dec = NAN;
    if (DriverResult(getGuideRates(&ra, &dec, Timeout())) != 1 || !std::isfinite(ra) ||
        !std::isfinite(dec) || ra < 0.0 || dec < 0.0) {
        return 0;
    }
    raDegreesPerSecond = ra;
    decDegreesPerSecond = dec;
    return 1;
}

int CTelescope::SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond) {
    auto setGuideRates = BoundEntry<EntryPoint::DriverSetGuideRates>();
    if (setGuideRates == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    // A guide rate of zero or less guides nowhere: no mount takes it.
    if (!std::isfinite(raDegreesPerSecond) || !std::isfinite(decDegreesPerSecond) ||
        raDegreesPerSecond <= 0.0 || decDegreesPerSecond <= 0.0) {
        return VELNO_INVALID_VALUE;
    }
    return DriverResult(setGuideRates(raDegreesPerSecond, decDegreesPerSecond, Timeout()));
}

int CTelescope::GetTracking(int& tracking) {
    auto getTracking = BoundEntry<EntryPoint::DriverGetTracking>();
    return getTracking != nullptr ? ReadFlag(getTracking, tracking) : VELNO_NOT_SUPPORTED;
}

int CTelescope::SetTracking(int tracking) {
    auto setTracking = BoundEntry<EntryPoint::DriverSetTracking>();
    return setTracking != nullptr ? DriverResult(setTracking(tracking != 0 ? 1 : 0, Timeout()))
                                  : VELNO_NOT_SUPPORTED;
}

int CTelescope::TrackingRates(int* rates, int capacity, int& count) {
    auto trackingRates = BoundEntry<EntryPoint::DriverTrackingRates>();
    if (trackingRates == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    if (capacity < 0 || (capacity > 0 && rates == nullptr)) {
        return VELNO_INVALID_VALUE;
    }
    TrackingRateList list;
    if (ReadTrackingRates(trackingRates, list) != 1) {
        return 0;
    }
    count = std::min(capacity, list.count);
    std::copy(list.rates, list.rates + count, rates);
    return 1;
}

int CTelescope::GetTrackingRate(int& rate) {
    auto getTrackingRate = BoundEntry<EntryPoint::DriverGetTrackingRate>();
    if (getTrackingRate == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    int answer = -1;
    if (DriverResult(getTrackingRate(&answer, Timeout())) != 1 || !velno::IsTrackingRate(answer)) {
        return 0;
    }
    rate = answer;
    return 1;
}

int CTelescope::SetTrackingRate(int rate) {
    auto setTrackingRate = BoundEntry<EntryPoint::DriverSetTrackingRate>();
    if (setTrackingRate == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    if (!velno::IsTrackingRate(rate)) {
        return VELNO_INVALID_VALUE;
    }
    // Where the driver lists its rates, one it does not list never reaches it.
    if (auto trackingRates = BoundEntry<EntryPoint::DriverTrackingRates>()) {
        TrackingRateList list;
        if (ReadTrackingRates(trackingRates, list) != 1) {
            return 0;
        }
        if (std::find(list.rates, list.rates + list.count, rate) == list.rates + list.count) {
            return VELNO_INVALID_VALUE;
        }
    }
    return DriverResult(setTrackingRate(rate, Timeout()));
}

int CTelescope::GetPierSide(int& side) {
    auto getPierSide = BoundEntry<EntryPoint::DriverGetPierSide>();
    if (getPierSide == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    int answer = VELNO_PIER_UNKNOWN;
    if (DriverResult(getPierSide(&answer, Timeout())) != 1 || !velno::IsPierSide(answer)) {
        return 0;
    }
    side = answer;
    return 1;
}

int CTelescope::FindHome() {
    auto findHome = BoundEntry<EntryPoint::DriverFindHome>();
    return findHome != nullptr ? DriverResult(findHome(Timeout())) : VELNO_NOT_SUPPORTED;
}

int CTelescope::IsAtHome(int& atHome) {
    auto isAtHome = BoundEntry<EntryPoint::DriverIsAtHome>();
    return isAtHome != nullptr ? ReadFlag(isAtHome, atHome) : VELNO_NOT_SUPPORTED;
}

int CTelescope::GetSite(double& latitude, double& longitude, int& utcOffsetMinutes) {
    auto getSite = BoundEntry<EntryPoint::DriverGetSite>();
    if (getSite == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    double lat = NAN;
    double lon = NAN;
    int offset = 0;
    if (DriverResult(getSite(&lat, &lon, &offset, Timeout())) != 1 ||
        !velno::IsSite(lat, lon, offset)) {
        return 0;
    }
    latitude = lat;
    longitude = lon;
    utcOffsetMinutes = offset;
    return 1;
}

int CTelescope::GetTime(double& utcSeconds) {
    auto getTime = BoundEntry<EntryPoint::DriverGetTime>();
    if (getTime == nullptr) {
        return VELNO_NOT_SUPPORTED;
    }
    double seconds = NAN;
    if (DriverResult(getTime(&seconds, Timeout())) != 1 || !velno::IsUtcSeconds(seconds)) {
        return 0;
    }
    utcSeconds = seconds;
    return 1;
}
