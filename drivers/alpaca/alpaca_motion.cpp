// Motion beyond goto through the Alpaca Telescope API. Its numbering is
// velno's: axes (0 primary, 1 secondary), guide directions (0 north,
// 1 south, 2 east, 3 west), drive rates (0 sidereal, 1 lunar, 2 solar,
// 3 King) and SideOfPier (-1 unknown, 0 east, 1 west); rates are in degrees
// per second on both sides. How moves, guide pulses and gotos exclude each
// other is the device's to decide: it answers with an error where it
// refuses (InvalidWhileParked, InvalidOperation), and the call fails.
#include <algorithm>
#include <cmath>

#include "alpaca_telescope.h"

namespace velno::alpaca {
namespace {

bool IsAxisNumber(int axis) {
    return axis == 0 || axis == 1;
}

bool IsDriveRate(int rate) {
    return rate >= 0 && rate <= 3;
}

FormFields AxisField(int axis) {
    return {{"Axis", std::to_string(axis)}};
}

}  // namespace

bool AlpacaTelescope::AxisRates(int axis, std::vector<std::pair<double, double>>& ranges,
                                int timeoutMs) {
    ranges.clear();
    if (!IsAxisNumber(axis)) {
        return false;
    }
    if (!can_.moveAxis[axis]) {
        return true;  // an axis that cannot move has no rates
    }
    const AlpacaReply reply = Get("axisrates", AxisField(axis), timeoutMs);
    if (!reply.ok || !reply.value.is_array()) {
        return false;
    }
    for (const auto& rate : reply.value) {
        if (!rate.is_object() || !rate.contains("Minimum") || !rate.contains("Maximum") ||
            !rate["Minimum"].is_number() || !rate["Maximum"].is_number()) {
            return false;
        }
        const double minimum = rate["Minimum"].get<double>();
        const double maximum = rate["Maximum"].get<double>();
        // A range that is no range of speeds is the device's fault: none of
        // its rates is handed on as a reading.
        if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum < 0.0 ||
            maximum < minimum || maximum <= 0.0) {
            return false;
        }
        ranges.emplace_back(minimum, maximum);
    }
    std::sort(ranges.begin(), ranges.end());
    return true;
}

bool AlpacaTelescope::MoveAxis(int axis, double degreesPerSecond, int timeoutMs) {
    return IsAxisNumber(axis) && can_.moveAxis[axis] && std::isfinite(degreesPerSecond) &&
           Command("moveaxis",
                   {{"Axis", std::to_string(axis)}, {"Rate", FormNumber(degreesPerSecond)}},
                   timeoutMs);
}

bool AlpacaTelescope::PulseGuide(int direction, int milliseconds, int timeoutMs) {
    return can_.pulseGuide && direction >= 0 && direction <= 3 && milliseconds >= 0 &&
           Command("pulseguide",
                   {{"Direction", std::to_string(direction)},
                    {"Duration", std::to_string(milliseconds)}},
                   timeoutMs);
}

std::optional<bool> AlpacaTelescope::IsPulseGuiding(int timeoutMs) {
    if (!can_.pulseGuide) {
        return std::nullopt;
    }
    return Flag("ispulseguiding", timeoutMs);
}

bool AlpacaTelescope::GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond,
                                 int timeoutMs) {
    const std::optional<double> ra = Number("guideraterightascension", timeoutMs);
    const std::optional<double> dec = ra ? Number("guideratedeclination", timeoutMs) : std::nullopt;
    if (!ra || !dec || !std::isfinite(*ra) || !std::isfinite(*dec) || *ra < 0.0 || *dec < 0.0) {
        return false;
    }
    raDegreesPerSecond = *ra;
    decDegreesPerSecond = *dec;
    return true;
}

bool AlpacaTelescope::SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond,
                                    int timeoutMs) {
    return can_.setGuideRates && std::isfinite(raDegreesPerSecond) &&
           std::isfinite(decDegreesPerSecond) &&
           Command("guideraterightascension",
                   {{"GuideRateRightAscension", FormNumber(raDegreesPerSecond)}}, timeoutMs) &&
           Command("guideratedeclination",
                   {{"GuideRateDeclination", FormNumber(decDegreesPerSecond)}}, timeoutMs);
}

std::optional<bool> AlpacaTelescope::Tracking(int timeoutMs) {
    return Flag("tracking", timeoutMs);
}

bool AlpacaTelescope::SetTracking(bool on, int timeoutMs) {
    return can_.setTracking &&
           Command("tracking", {{"Tracking", on ? "true" : "false"}}, timeoutMs);
}

bool AlpacaTelescope::TrackingRates(std::vector<int>& rates, int timeoutMs) {
    rates.clear();
    const AlpacaReply reply = Get("trackingrates", timeoutMs);
    if (!reply.ok || !reply.value.is_array()) {
        return false;
    }
    for (const auto& rate : reply.value) {
        if (!rate.is_number_integer() || !IsDriveRate(rate.get<int>())) {
            return false;
        }
        if (std::find(rates.begin(), rates.end(), rate.get<int>()) == rates.end()) {
            rates.push_back(rate.get<int>());
        }
    }
    return !rates.empty();
}

std::optional<int> AlpacaTelescope::TrackingRate(int timeoutMs) {
    const AlpacaReply reply = Get("trackingrate", timeoutMs);
    if (!reply.ok || !reply.value.is_number_integer() || !IsDriveRate(reply.value.get<int>())) {
        return std::nullopt;
    }
    return reply.value.get<int>();
}

bool AlpacaTelescope::SetTrackingRate(int rate, int timeoutMs) {
    return IsDriveRate(rate) &&
           Command("trackingrate", {{"TrackingRate", std::to_string(rate)}}, timeoutMs);
}

std::optional<int> AlpacaTelescope::PierSide(int timeoutMs) {
    const AlpacaReply reply = Get("sideofpier", timeoutMs);
    if (!reply.ok || !reply.value.is_number_integer()) {
        return std::nullopt;
    }
    const int side = reply.value.get<int>();
    return side >= -1 && side <= 1 ? std::optional<int>(side) : std::nullopt;
}

bool AlpacaTelescope::FindHome(int timeoutMs) {
    return can_.findHome && Command("findhome", {}, timeoutMs);
}

std::optional<bool> AlpacaTelescope::AtHome(int timeoutMs) {
    if (!can_.findHome) {
        return std::nullopt;
    }
    return Flag("athome", timeoutMs);
}

}  // namespace velno::alpaca
