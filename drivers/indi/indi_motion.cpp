// Motion beyond goto through INDI's standard telescope properties: hand
// paddle moves (TELESCOPE_MOTION_NS/WE at a TELESCOPE_SLEW_RATE step),
// timed guide pulses, guide rates, tracking, pier side and home.
//
// INDI's slew rates are steps, not speeds. The four steps INDI's telescope
// base sets apart whatever their number (guide, centering, find, max) are
// offered as four fixed speeds. INDI's own
// simulator is known to move at 1x sidereal, 0.5, 2.5 and 6 deg/s; any other
// device is given the speeds of the common LX200 hand box (its guide step at
// the device's GUIDE_RATE where it has one), the family most INDI mounts
// follow. A client asks for one of these speeds and gets that step.
#include <algorithm>
#include <cmath>
#include <string>

#include "indi_telescope.h"
#include "velno/driver.h"

namespace velno::indi {

namespace {

constexpr const char* kEquatorial = "EQUATORIAL_EOD_COORD";
constexpr const char* kPark = "TELESCOPE_PARK";
constexpr const char* kDriverInfo = "DRIVER_INFO";
constexpr const char* kMotionNs = "TELESCOPE_MOTION_NS";
constexpr const char* kMotionWe = "TELESCOPE_MOTION_WE";
constexpr const char* kSlewRate = "TELESCOPE_SLEW_RATE";
constexpr const char* kGuideNs = "TELESCOPE_TIMED_GUIDE_NS";
constexpr const char* kGuideWe = "TELESCOPE_TIMED_GUIDE_WE";
constexpr const char* kGuideRate = "GUIDE_RATE";
constexpr const char* kTrackState = "TELESCOPE_TRACK_STATE";
constexpr const char* kTrackMode = "TELESCOPE_TRACK_MODE";
constexpr const char* kPierSide = "TELESCOPE_PIER_SIDE";
constexpr const char* kHome = "TELESCOPE_HOME";

// INDI's sidereal rate (indicom.h): 15.041067 arcsec/s.
constexpr double kSiderealDegreesPerSecond = 360.0 / 86164.0905;
// Rates match when they differ by no more than a rounding step.
constexpr double kRelativeTolerance = 1e-9;

struct Step {
    const char* element;
    double simulatorSpeed;  // degrees per second in INDI's simulator
    double nominalSpeed;    // LX200 hand box; 0: the guide rate
};

constexpr Step kSteps[] = {
    {"SLEW_GUIDE", kSiderealDegreesPerSecond, 0.0},
    {"SLEW_CENTERING", 0.5, 16.0 * kSiderealDegreesPerSecond},
    {"SLEW_FIND", 2.5, 1.5},
    {"SLEW_MAX", 6.0, 8.0},
};

// INDI's telescope base lays out its `count` steps (4 or more) with the
// guide step first, centering at count/4, find at 2*(count/4) and the
// maximum last; it names them SLEW_GUIDE... (newer INDI) or by position,
// "1x", "2x"... (1.9). The element of `role` (0..3) or "" when absent.
std::string StepElement(const PropertySnapshot& steps, int role, int count) {
    if (count < 4) {
        return "";
    }
    if (steps.HasElement(kSteps[role].element)) {
        return kSteps[role].element;
    }
    const int positions[] = {0, count / 4, 2 * (count / 4), count - 1};
    const std::string byPosition = std::to_string(positions[role] + 1) + "x";
    return steps.HasElement(byPosition) ? byPosition : "";
}

const char* MotionProperty(int axis) {
    return axis == VELNO_AXIS_PRIMARY ? kMotionWe : kMotionNs;
}

// Primary positive is increasing RA: east on the sky.
const char* MotionElement(int axis, bool positive) {
    if (axis == VELNO_AXIS_PRIMARY) {
        return positive ? "MOTION_EAST" : "MOTION_WEST";
    }
    return positive ? "MOTION_NORTH" : "MOTION_SOUTH";
}

bool Moving(const PropertySnapshot& motion) {
    return motion.state == PropertyState::Busy;
}

bool Guiding(const std::optional<PropertySnapshot>& guide) {
    return guide && guide->state == PropertyState::Busy;
}

bool SameSpeed(double a, double b) {
    return std::fabs(a - b) <= std::max(a, b) * kRelativeTolerance;
}

struct TrackMode {
    int rate;
    const char* element;
};

constexpr TrackMode kTrackModes[] = {
    {VELNO_TRACK_SIDEREAL, "TRACK_SIDEREAL"},
    {VELNO_TRACK_LUNAR, "TRACK_LUNAR"},
    {VELNO_TRACK_SOLAR, "TRACK_SOLAR"},
    {VELNO_TRACK_KING, "TRACK_KING"},
};

const char* TrackModeElement(int rate) {
    for (const TrackMode& mode : kTrackModes) {
        if (mode.rate == rate) {
            return mode.element;
        }
    }
    return nullptr;
}

bool NotAlert(const PropertySnapshot& snapshot) {
    return snapshot.state != PropertyState::Alert;
}

}  // namespace

bool IndiTelescope::AxisRates(int axis, std::vector<double>& speeds) const {
    speeds.clear();
    if (!prepared_) {
        return false;
    }
    for (const auto& step : StepSpeeds(axis)) {
        speeds.push_back(step.second);
    }
    std::sort(speeds.begin(), speeds.end());
    speeds.erase(std::unique(speeds.begin(), speeds.end(), SameSpeed), speeds.end());
    return true;
}

std::vector<std::pair<std::string, double>> IndiTelescope::StepSpeeds(int axis) const {
    std::vector<std::pair<std::string, double>> speeds;
    const auto steps = Property(kSlewRate);
    if (!Has(MotionProperty(axis)) || !steps) {
        return speeds;
    }
    const auto info = Property(kDriverInfo);
    bool simulator = false;
    if (info) {
        auto exec = info->texts.find("DRIVER_EXEC");
        simulator = exec != info->texts.end() && exec->second == "indi_simulator_telescope";
    }
    double guide = 0.5 * kSiderealDegreesPerSecond;
    const auto guideRate = Property(kGuideRate);
    const char* guideElement = axis == VELNO_AXIS_PRIMARY ? "GUIDE_RATE_WE" : "GUIDE_RATE_NS";
    if (guideRate && guideRate->numbers.count(guideElement) != 0 &&
        guideRate->numbers.at(guideElement) > 0.0) {
        guide = guideRate->numbers.at(guideElement) * kSiderealDegreesPerSecond;
    }
    const int count = static_cast<int>(steps->texts.size());
    for (int role = 0; role < 4; ++role) {
        const std::string element = StepElement(*steps, role, count);
        if (!element.empty()) {
            const Step& step = kSteps[role];
            const double nominal = step.nominalSpeed > 0.0 ? step.nominalSpeed : guide;
            speeds.emplace_back(element, simulator ? step.simulatorSpeed : nominal);
        }
    }
    return speeds;
}

std::optional<std::string> IndiTelescope::StepFor(int axis, double degreesPerSecond) const {
    for (const auto& step : StepSpeeds(axis)) {
        if (SameSpeed(std::fabs(degreesPerSecond), step.second)) {
            return step.first;
        }
    }
    return std::nullopt;
}

bool IndiTelescope::GoingSomewhere() const {
    const auto equatorial = Property(kEquatorial);
    const auto park = Property(kPark);
    const auto home = Property(kHome);
    return (equatorial && equatorial->state == PropertyState::Busy) ||
           (park && park->SwitchIsOn("PARK") && park->state == PropertyState::Busy) ||
           (home && home->state == PropertyState::Busy);
}

bool IndiTelescope::ChooseAndConfirm(const std::string& property, const std::string& element,
                                     Deadline deadline) {
    const std::uint64_t since = Generation(property);
    return Choose(property, element) &&
           WaitForUpdate(property, since, deadline, [&](const PropertySnapshot& snapshot) {
               return snapshot.SwitchIsOn(element);
           });
}

bool IndiTelescope::ChooseStep(const std::string& step, Deadline deadline) {
    const auto steps = Property(kSlewRate);
    if (steps && steps->SwitchIsOn(step)) {
        return true;
    }
    return ChooseAndConfirm(kSlewRate, step, deadline);
}

bool IndiTelescope::StopAxis(const std::string& property, Deadline deadline) {
    const auto motion = Property(property);
    if (!motion || !link_) {
        return false;
    }
    // INDI's telescope base stops an axis when no direction is On, and
    // answers with the property Idle.
    std::vector<std::pair<std::string, bool>> off;
    for (const auto& element : motion->texts) {
        off.emplace_back(element.first, false);
    }
    const std::uint64_t since = Generation(property);
    link_->SendSwitches(device_, property, off);
    return WaitForUpdate(property, since, deadline, [](const PropertySnapshot& snapshot) {
        return snapshot.state != PropertyState::Busy;
    });
}

bool IndiTelescope::StopMoves(Deadline deadline) {
    bool stopped = true;
    for (const char* property : {kMotionNs, kMotionWe}) {
        const auto motion = Property(property);
        if (motion && Moving(*motion)) {
            stopped = StopAxis(property, deadline) && stopped;
        }
    }
    return stopped;
}

bool IndiTelescope::MoveAxis(int axis, double degreesPerSecond, Deadline deadline) {
    const std::string property = MotionProperty(axis);
    const auto motion = Property(property);
    if (!prepared_ || !motion || !mirror_.IsServerUp() || !std::isfinite(degreesPerSecond)) {
        return false;
    }
    if (degreesPerSecond == 0.0) {
        return StopAxis(property, deadline);
    }
    const auto step = StepFor(axis, degreesPerSecond);
    const std::string direction = MotionElement(axis, degreesPerSecond > 0.0);
    if (!step || ReportsParked() || GoingSomewhere() ||
        Guiding(Property(axis == VELNO_AXIS_PRIMARY ? kGuideWe : kGuideNs))) {
        return false;
    }
    const auto steps = Property(kSlewRate);
    if (Moving(*motion) && motion->SwitchIsOn(direction) && steps && steps->SwitchIsOn(*step)) {
        return true;  // already so
    }
    // The step is one for both axes: the other axis keeps its speed only
    // while the step stays.
    const auto other = Property(MotionProperty(1 - axis));
    if (other && Moving(*other) && !(steps && steps->SwitchIsOn(*step))) {
        return false;
    }
    // The base stops, rather than turns, an axis asked for the other
    // direction, and a device may take a new step only at a start.
    if (Moving(*motion) && !StopAxis(property, deadline)) {
        return false;
    }
    atHome_ = false;
    const std::uint64_t since = Generation(property);
    return ChooseStep(*step, deadline) && Choose(property, direction) &&
           WaitForUpdate(property, since, deadline, [&](const PropertySnapshot& snapshot) {
               return snapshot.state == PropertyState::Busy && snapshot.SwitchIsOn(direction);
           });
}

bool IndiTelescope::PulseGuide(int direction, int milliseconds, Deadline deadline) {
    const bool northSouth = direction == VELNO_GUIDE_NORTH || direction == VELNO_GUIDE_SOUTH;
    const std::string property = northSouth ? kGuideNs : kGuideWe;
    const auto guide = Property(property);
    const auto motion = Property(northSouth ? kMotionNs : kMotionWe);
    if (!prepared_ || !guide || !link_ || !mirror_.IsServerUp() || milliseconds < 0 ||
        ReportsParked() || GoingSomewhere() || (motion && Moving(*motion))) {
        return false;
    }
    if (milliseconds == 0) {
        return true;  // over as soon as begun
    }
    const char* element = "TIMED_GUIDE_W";
    const char* opposite = "TIMED_GUIDE_E";
    switch (direction) {
        case VELNO_GUIDE_NORTH:
            element = "TIMED_GUIDE_N";
            opposite = "TIMED_GUIDE_S";
            break;
        case VELNO_GUIDE_SOUTH:
            element = "TIMED_GUIDE_S";
            opposite = "TIMED_GUIDE_N";
            break;
        case VELNO_GUIDE_EAST:
            element = "TIMED_GUIDE_E";
            opposite = "TIMED_GUIDE_W";
            break;
        default:
            break;
    }
    if (!guide->HasElement(element)) {
        return false;
    }
    atHome_ = false;
    const std::uint64_t since = Generation(property);
    link_->SendNumbers(device_, property,
                       {{element, static_cast<double>(milliseconds)}, {opposite, 0.0}});
    // The guider interface answers a pulse it started with Busy, and sets
    // the property Idle (or Ok) when the pulse has ended.
    return WaitForUpdate(property, since, deadline, NotAlert);
}

bool IndiTelescope::ReportPulseGuiding(bool& guiding, Deadline deadline) {
    guiding = false;
    const bool any = Has(kGuideNs) || Has(kGuideWe);
    if (!prepared_ || !any || !Alive(deadline)) {
        return false;
    }
    guiding = Guiding(Property(kGuideNs)) || Guiding(Property(kGuideWe));
    return true;
}

bool IndiTelescope::GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond) const {
    const auto rates = Property(kGuideRate);
    if (!prepared_ || !rates || rates->numbers.count("GUIDE_RATE_WE") == 0 ||
        rates->numbers.count("GUIDE_RATE_NS") == 0) {
        return false;
    }
    raDegreesPerSecond = rates->numbers.at("GUIDE_RATE_WE") * kSiderealDegreesPerSecond;
    decDegreesPerSecond = rates->numbers.at("GUIDE_RATE_NS") * kSiderealDegreesPerSecond;
    return true;
}

bool IndiTelescope::SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond,
                                  Deadline deadline) {
    double ra = 0.0;
    double dec = 0.0;
    const auto rates = Property(kGuideRate);
    if (!GuideRates(ra, dec) || !rates->writable || !link_ || !std::isfinite(raDegreesPerSecond) ||
        !std::isfinite(decDegreesPerSecond) || raDegreesPerSecond < 0.0 ||
        decDegreesPerSecond < 0.0) {
        return false;
    }
    const double we = raDegreesPerSecond / kSiderealDegreesPerSecond;
    const double ns = decDegreesPerSecond / kSiderealDegreesPerSecond;
    const std::uint64_t since = Generation(kGuideRate);
    link_->SendNumbers(device_, kGuideRate, {{"GUIDE_RATE_WE", we}, {"GUIDE_RATE_NS", ns}});
    // A value outside the property's bounds is dropped by INDI's number
    // update while the answer still says Ok: the values it echoes tell.
    bool echoed = false;
    const bool answered =
        WaitForUpdate(kGuideRate, since, deadline, [&](const PropertySnapshot& snapshot) {
            auto near = [&](const char* element, double wanted) {
                auto found = snapshot.numbers.find(element);
                return found != snapshot.numbers.end() && std::fabs(found->second - wanted) < 1e-6;
            };
            echoed = near("GUIDE_RATE_WE", we) && near("GUIDE_RATE_NS", ns);
            return true;
        });
    return answered && echoed;
}

bool IndiTelescope::ReportTracking(bool& tracking, Deadline deadline) {
    tracking = false;
    if (!prepared_ || !Has(kTrackState) || !Alive(deadline)) {
        return false;
    }
    tracking = Property(kTrackState)->SwitchIsOn("TRACK_ON");
    return true;
}

bool IndiTelescope::SetTracking(bool on, Deadline deadline) {
    const auto state = Property(kTrackState);
    if (!prepared_ || !state || !mirror_.IsServerUp() || (on && ReportsParked())) {
        return false;
    }
    const char* element = on ? "TRACK_ON" : "TRACK_OFF";
    if (state->SwitchIsOn(element) && state->state != PropertyState::Alert) {
        return true;
    }
    return ChooseAndConfirm(kTrackState, element, deadline);
}

bool IndiTelescope::TrackingRates(std::vector<int>& rates) const {
    rates.clear();
    if (!prepared_ || !Has(kTrackState)) {
        return false;
    }
    const auto modes = Property(kTrackMode);
    for (const TrackMode& mode : kTrackModes) {
        if (modes && modes->HasElement(mode.element)) {
            rates.push_back(mode.rate);
        }
    }
    // A device that tracks without a choice of rates tracks the stars.
    if (rates.empty() || rates.front() != VELNO_TRACK_SIDEREAL) {
        rates.insert(rates.begin(), VELNO_TRACK_SIDEREAL);
    }
    return true;
}

bool IndiTelescope::ReportTrackingRate(int& rate, Deadline deadline) {
    rate = VELNO_TRACK_SIDEREAL;
    if (!prepared_ || !Has(kTrackState) || !Alive(deadline)) {
        return false;
    }
    const auto modes = Property(kTrackMode);
    if (!modes) {
        return true;
    }
    for (const TrackMode& mode : kTrackModes) {
        if (modes->SwitchIsOn(mode.element)) {
            rate = mode.rate;
            return true;
        }
    }
    // TRACK_CUSTOM, or nothing chosen: no rate velno names.
    return false;
}

bool IndiTelescope::SetTrackingRate(int rate, Deadline deadline) {
    const auto modes = Property(kTrackMode);
    const char* element = TrackModeElement(rate);
    if (!prepared_ || element == nullptr || !mirror_.IsServerUp()) {
        return false;
    }
    if (!modes) {
        return rate == VELNO_TRACK_SIDEREAL && Has(kTrackState);
    }
    if (modes->SwitchIsOn(element) && modes->state != PropertyState::Alert) {
        return true;
    }
    return ChooseAndConfirm(kTrackMode, element, deadline);
}

bool IndiTelescope::ReportPierSide(int& side, Deadline deadline) {
    side = VELNO_PIER_UNKNOWN;
    if (!prepared_ || !Has(kPierSide) || !Alive(deadline)) {
        return false;
    }
    // INDI's PIER_EAST (1) is the mount east of the pier, looking west: the
    // same state as velno's VELNO_PIER_EAST (0), numbered otherwise.
    const auto pier = Property(kPierSide);
    if (pier->SwitchIsOn("PIER_EAST")) {
        side = VELNO_PIER_EAST;
    } else if (pier->SwitchIsOn("PIER_WEST")) {
        side = VELNO_PIER_WEST;
    }
    return true;
}

bool IndiTelescope::FindHome(Deadline deadline) {
    const auto home = Property(kHome);
    if (!prepared_ || !home || !mirror_.IsServerUp() || ReportsParked() || GoingSomewhere()) {
        return false;
    }
    // FIND searches the home position with the mount's sensors; GO returns
    // to the one stored.
    const char* element = home->HasElement("FIND") ? "FIND" : "GO";
    if (!home->HasElement(element) || !StopMoves(deadline)) {
        return false;
    }
    atHome_ = false;
    const std::uint64_t since = Generation(kHome);
    if (!Choose(kHome, element) || !WaitForUpdate(kHome, since, deadline, NotAlert)) {
        return false;
    }
    atHome_ = true;  // confirmed once the property has settled Ok
    return true;
}

bool IndiTelescope::ReportAtHome(bool& atHome, Deadline deadline) {
    atHome = false;
    if (!prepared_ || !Has(kHome) || !Alive(deadline)) {
        return false;
    }
    const auto home = Property(kHome);
    atHome = atHome_ && home->state == PropertyState::Ok;
    return true;
}

}  // namespace velno::indi
