// Watching a slew.
#include "slew_watch.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "angles.h"

namespace telescopectl {

double AngularDistanceDegrees(const Equatorial& a, const Equatorial& b) {
    // The haversine form stays accurate for the small distances near arrival.
    const double dDec = b.decRadians - a.decRadians;
    const double dRa = b.raRadians - a.raRadians;
    const double h =
        std::sin(dDec / 2) * std::sin(dDec / 2) +
        std::cos(a.decRadians) * std::cos(b.decRadians) * std::sin(dRa / 2) * std::sin(dRa / 2);
    return RadiansToDegrees(2.0 * std::asin(std::sqrt(std::fmin(1.0, std::fmax(0.0, h)))));
}

double SteadyClock::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

SlewResult WatchSlew(const Equatorial& target, SlewWatch& watch, ProgressDisplay& display) {
    const WatchLimits& limits = watch.limits;
    const double start = watch.clock.Now();
    RateEstimator rate;
    std::optional<Equatorial> lastMove;  // where the telescope was when it last moved
    double lastMoveTime = start;
    double distance = NAN;
    for (;;) {
        const double now = watch.clock.Now();
        const double elapsed = now - start;
        if (watch.interrupted()) {
            return {SlewOutcome::Interrupted, distance, elapsed};
        }
        auto position = watch.readPosition();
        if (!position) {
            return {SlewOutcome::ReadFailed, distance, elapsed};
        }
        distance = AngularDistanceDegrees(*position, target);
        rate.Add(elapsed, distance);
        display.Update(elapsed, distance, rate.SecondsLeft());
        if (distance <= limits.toleranceDegrees) {
            return {SlewOutcome::Arrived, distance, elapsed};
        }
        if (!lastMove || AngularDistanceDegrees(*lastMove, *position) > limits.stillDegrees) {
            lastMove = position;
            lastMoveTime = now;
        } else if (now - lastMoveTime >= limits.stillSeconds) {
            return {SlewOutcome::Stopped, distance, elapsed};
        }
        if (elapsed >= limits.giveUpSeconds) {
            return {SlewOutcome::GaveUp, distance, elapsed};
        }
        watch.clock.Sleep(limits.pollSeconds);
    }
}

std::string EndLine(const SlewResult& result, const WatchLimits& limits) {
    char text[256];
    const std::string away = std::isnan(result.distanceDegrees)
                                 ? std::string("an unknown distance")
                                 : FormatDegrees(result.distanceDegrees);
    switch (result.outcome) {
        case SlewOutcome::Arrived:
            std::snprintf(text, sizeof text, "arrived (%s from the target after %.0f s)",
                          away.c_str(), result.elapsedSeconds);
            break;
        case SlewOutcome::GaveUp:
            std::snprintf(text, sizeof text,
                          "stopped: gave up waiting after %.0f s, still %s from the target "
                          "(wait longer with --timeout)",
                          limits.giveUpSeconds, away.c_str());
            break;
        case SlewOutcome::Stopped:
            std::snprintf(text, sizeof text,
                          "stopped: the telescope has not moved for %.0f s, %s from the target",
                          limits.stillSeconds, away.c_str());
            break;
        case SlewOutcome::ReadFailed:
            std::snprintf(text, sizeof text,
                          "stopped: the telescope did not report its position (%s from the "
                          "target at the last read)",
                          away.c_str());
            break;
        case SlewOutcome::Interrupted:
            std::snprintf(text, sizeof text,
                          "stopped: interrupted, %s from the target (the telescope may still be "
                          "moving)",
                          away.c_str());
            break;
    }
    return text;
}

}  // namespace telescopectl
