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
    // No wrapping at 0 hours is needed: the squared sine of half the difference is the same for
    // differences a full turn apart. The cosines below shrink the RA part toward the poles, so 1°
    // of RA at declination 60° is about 0.5° on the sky.
    const double dRa = b.raRadians - a.raRadians;
    const double h =
        std::sin(dDec / 2) * std::sin(dDec / 2) +
        std::cos(a.decRadians) * std::cos(b.decRadians) * std::sin(dRa / 2) * std::sin(dRa / 2);
    // Rounding can push h slightly outside 0 to 1, where the root or the arcsine would give NaN.
    return RadiansToDegrees(2.0 * std::asin(std::sqrt(std::fmin(1.0, std::fmax(0.0, h)))));
}

double SteadyClock::Now() {
    using namespace std::chrono;
    // The zero point is arbitrary, so only differences between two readings mean anything. A
    // change of the system time does not disturb them.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace {

// The end a slew has come to, judged from the distance left and what the
// driver says of its slew; empty while it goes on.
class EndJudge {
  public:
    explicit EndJudge(const WatchLimits& limits) : limits_(limits) {}

    // The order of the tests matters: a slewing mount is never judged, even while it passes within
    // tolerance, and the distance is tested before the end of the slew, so a slew that ends on
    // target counts as arrived.
    std::optional<SlewOutcome> Judge(double now, const Equatorial& position, double distance,
                                     SlewState state) {
        if (state == SlewState::Slewing) {
            sawSlewing_ = true;
            Moved(now, position);  // a telescope that says it slews is not stuck
            return std::nullopt;
        }
        if (distance <= limits_.toleranceDegrees) {
            return SlewOutcome::Arrived;
        }
        // The slew must have been seen running first; otherwise a mount that is slow to start
        // would be taken for one that has finished.
        if (state == SlewState::NotSlewing && sawSlewing_) {
            return SlewOutcome::Ended;
        }
        // The comparison is with the place of the last counted move, not with the previous poll,
        // so slow motion adds up. With a limit of 0.01° and steps of 0.004°, the third step
        // (0.012°) counts as a move and restarts the still time.
        if (!lastMove_ || AngularDistanceDegrees(*lastMove_, position) > limits_.stillDegrees) {
            Moved(now, position);
        } else if (now - lastMoveTime_ >= limits_.stillSeconds) {
            return SlewOutcome::Stopped;
        }
        return std::nullopt;
    }

  private:
    void Moved(double now, const Equatorial& position) {
        lastMove_ = position;
        lastMoveTime_ = now;
    }

    // A reference, so the limits must outlive the judge; in WatchSlew they belong to the caller's
    // watch.
    const WatchLimits& limits_;
    bool sawSlewing_ = false;
    std::optional<Equatorial> lastMove_;  // where the telescope was when it last moved
    double lastMoveTime_ = 0.0;
};

}  // namespace

SlewResult WatchSlew(const Equatorial& target, SlewWatch& watch, ProgressDisplay& display) {
    const WatchLimits& limits = watch.limits;
    const double start = watch.clock.Now();
    RateEstimator rate;
    EndJudge judge(limits);
    // NaN stands for no position read yet, and EndLine turns it into "an unknown distance".
    double distance = NAN;
    for (;;) {
        const double now = watch.clock.Now();
        const double elapsed = now - start;
        // Checked before the driver is asked anything, so an interrupt costs no further reads. The
        // distance returned is that of the previous round.
        if (watch.interrupted()) {
            return {SlewOutcome::Interrupted, distance, elapsed};
        }
        // The driver's word first, the position after it: a mount that
        // arrives between the two reads is then seen where it arrived, not
        // short of it with its slew already over.
        const SlewState state = watch.slewState ? watch.slewState() : SlewState::Unknown;
        auto position = watch.readPosition();
        if (!position) {
            return {SlewOutcome::ReadFailed, distance, elapsed};
        }
        distance = AngularDistanceDegrees(*position, target);
        rate.Add(elapsed, distance);
        display.Update(elapsed, distance, rate.SecondsLeft());
        // The judge goes before the time limit, so a slew that arrives in the very last round is
        // reported as arrived.
        if (auto end = judge.Judge(now, *position, distance, state)) {
            return {*end, distance, elapsed};
        }
        // The limit is tested once a round, so the watch can overrun it by a nap and the time the
        // driver takes to answer.
        if (elapsed >= limits.giveUpSeconds) {
            return {SlewOutcome::GaveUp, distance, elapsed};
        }
        watch.clock.Sleep(limits.pollSeconds);
    }
}

std::string EndLine(const SlewResult& result, const WatchLimits& limits) {
    // snprintf cuts a longer text to fit and still terminates it.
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
        case SlewOutcome::Ended:
            std::snprintf(text, sizeof text,
                          "stopped: the telescope ended its slew %s from the target", away.c_str());
            break;
        case SlewOutcome::ReadFailed:
            std::snprintf(text, sizeof text,
                          "stopped: the telescope did not report its position (%s from the "
                          "target at the last read)",
                          away.c_str());
            break;
        case SlewOutcome::Interrupted:
            std::snprintf(text, sizeof text, "stopped: interrupted, %s from the target",
                          away.c_str());
            break;
    }
    return text;
}

}  // namespace telescopectl
