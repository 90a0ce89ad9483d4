// Finding the next rising by sampling the altitude and then halving the
// interval where it crosses the horizon upwards.
//
// Five-minute samples: an object rises at most 15 arcminutes per minute of
// time, so any rising of an object that stays up five minutes falls between
// two samples of opposite sign; halving that interval down to a second gives
// the instant far within the minute asked of it. Two days cost under 600
// places, a fraction of a second even for the topocentric Moon.
#include <cmath>

#include "astro/horizon.h"

namespace velno::astro {
namespace {

constexpr double kSampleSeconds = 300.0;
constexpr double kResolutionSeconds = 1.0;

// Height above `horizon` of the object at t: negative below it. NaN (a build
// without ERFA) compares false every way and so never rises.
struct HeightAbove {
    const std::function<RaDec(double)>& placeAt;
    const Site& site;
    double horizon;

    double operator()(double t) const { return AltitudeOfDate(placeAt(t), t, site) - horizon; }
};

// The crossing inside (below, above]: below is under the horizon, above is
// not.
double HalveToCrossing(const HeightAbove& height, double below, double above) {
    while (above - below > kResolutionSeconds) {
        const double middle = below + (above - below) / 2;
        if (height(middle) < 0) {
            below = middle;
        } else {
            above = middle;
        }
    }
    return above;
}

}  // namespace

std::optional<double> NextRising(const std::function<RaDec(double)>& placeAt, double utcSeconds,
                                 const Site& site, double horizon, double searchSeconds) {
    if (!(searchSeconds > 0) || !std::isfinite(searchSeconds) || !std::isfinite(utcSeconds)) {
        return std::nullopt;
    }
    const HeightAbove height{placeAt, site, horizon};
    const double end = utcSeconds + searchSeconds;
    const auto samples = static_cast<long long>(std::ceil(searchSeconds / kSampleSeconds));
    double earlier = utcSeconds;
    double earlierHeight = height(earlier);
    for (long long sample = 1; sample <= samples; ++sample) {
        const double later = std::fmin(utcSeconds + sample * kSampleSeconds, end);
        const double laterHeight = height(later);
        if (earlierHeight < 0 && laterHeight >= 0) {
            return HalveToCrossing(height, earlier, later);
        }
        earlier = later;
        earlierHeight = laterHeight;
    }
    return std::nullopt;
}

}  // namespace velno::astro
