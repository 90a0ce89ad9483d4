// indi_velno_telescope's motion beyond goto: the direction buttons at the
// chosen slew rate, timed guide pulses (the guider interface PHD2 and Ekos
// use), guide rates, tracking on/off and mode, and the pier side, each
// offered only where the velno driver has it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "paddle_terms.h"
#include "velno/driver.h"
#include "velno_telescope.h"

namespace velno_indi {
namespace {

// 15.041067 arcseconds per second is about 0.004178 deg/s. The driver takes and gives rates in
// deg/s while clients see multiples of sidereal, so a guide rate of 0.5x crosses to the driver as
// about 0.002089 deg/s.
constexpr double kSiderealDegreesPerSecond = 15.041067 / 3600.0;
constexpr const char* kGuideRateProperty = "GUIDE_RATE";
// How often a pulse under way is asked after, and how long past its length
// a pulse that never reports its end is waited for.
constexpr int kGuidePollMs = 50;
constexpr double kGuideGraceSeconds = 5.0;

// INDI's track modes as this device lists them, in order.
constexpr int kTrackModes[] = {VELNO_TRACK_SIDEREAL, VELNO_TRACK_SOLAR, VELNO_TRACK_LUNAR};

// Read from the steady clock, so setting the computer's time cannot stretch or cut a guide
// deadline. The value has no calendar meaning; only comparisons between two readings count.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// INDI's four slew rates (Guide, Centering, Find, Max) by the switch index.
velno::paddle::NamedRate NamedRateAt(int index) {
    static const velno::paddle::NamedRate kRates[] = {
        velno::paddle::NamedRate::Guide, velno::paddle::NamedRate::Centering,
        velno::paddle::NamedRate::Find, velno::paddle::NamedRate::Max};
    // IUFindOnSwitchIndex gives -1 when no switch is on; that and any other index outside 0 to 3
    // falls back to Centering.
    return kRates[index >= 0 && index < 4 ? index : 1];
}

}  // namespace

// Fills in the properties without offering them: UpdateMotionProperties defines them once a
// connected driver is known to support them.
void VelnoTelescope::InitMotionProperties() {
    initGuiderProperties(getDeviceName(), GUIDE_TAB);
    setDriverInterface(getDriverInterface() | GUIDER_INTERFACE);
    // The order of these three calls must match kTrackModes, because SetTrackMode receives the
    // position in this list and uses it as an index there.
    AddTrackMode("TRACK_SIDEREAL", "Sidereal", true);
    AddTrackMode("TRACK_SOLAR", "Solar");
    AddTrackMode("TRACK_LUNAR", "Lunar");
    // Element 0 is west/east and element 1 north/south; ReadGuideRates and SetGuideRates rely on
    // these positions.
    IUFillNumber(&guideRateN_[0], "GUIDE_RATE_WE", "W/E rate (x sidereal)", "%.2f", 0, 1, 0.1, 0.5);
    IUFillNumber(&guideRateN_[1], "GUIDE_RATE_NS", "N/S rate (x sidereal)", "%.2f", 0, 1, 0.1, 0.5);
    IUFillNumberVector(&guideRateNP_, guideRateN_, 2, getDeviceName(), kGuideRateProperty,
                       "Guiding rate", GUIDE_TAB, IP_RW, 0, IPS_IDLE);
}

uint32_t VelnoTelescope::MotionCapabilities() {
    uint32_t capability = 0;
    if (telescope_.CanGetPierSide()) {
        capability |= TELESCOPE_HAS_PIER_SIDE;
    }
    if (telescope_.CanSetTracking()) {
        capability |= TELESCOPE_CAN_CONTROL_TRACK;
    }
    if (telescope_.CanSetTrackingRate()) {
        capability |= TELESCOPE_HAS_TRACK_MODE;
    }
    return capability;
}

// Serves both connecting and disconnecting: what the driver supports is defined while connected,
// and everything else is deleted.
void VelnoTelescope::UpdateMotionProperties() {
    const bool guides = isConnected() && telescope_.CanPulseGuide();
    if (guides) {
        defineProperty(&GuideNSNP);
        defineProperty(&GuideWENP);
    } else {
        deleteProperty(GuideNSNP.name);
        deleteProperty(GuideWENP.name);
    }
    if (isConnected() && telescope_.CanGetGuideRates()) {
        // The permission and the values are settled before the property is defined, since the
        // definition carries both to the client. If the read fails, the property is still defined,
        // in the alert state with its earlier values.
        guideRateNP_.p = telescope_.CanSetGuideRates() ? IP_RW : IP_RO;
        ReadGuideRates();
        defineProperty(&guideRateNP_);
    } else {
        deleteProperty(guideRateNP_.name);
    }
    // Ending the session also removes the pending guide timer, so no later poll calls a
    // disconnected driver, and a client waiting on a pulse sees it complete.
    if (!isConnected()) {
        EndGuides();
    }
}

// ---- the direction buttons -------------------------------------------------

bool VelnoTelescope::MoveNS(INDI_DIR_NS dir, TelescopeMotionCommand command) {
    // A stop ignores the direction, since rate zero halts the axis whichever way it was moving.
    if (command == MOTION_STOP) {
        return StopMove(VELNO_AXIS_SECONDARY, "the stop north/south");
    }
    return StartMove(VELNO_AXIS_SECONDARY, dir == DIRECTION_NORTH ? 1.0 : -1.0,
                     dir == DIRECTION_NORTH ? "the move north" : "the move south");
}

bool VelnoTelescope::MoveWE(INDI_DIR_WE dir, TelescopeMotionCommand command) {
    if (command == MOTION_STOP) {
        return StopMove(VELNO_AXIS_PRIMARY, "the stop west/east");
    }
    // East increases right ascension, the primary axis's positive sense.
    return StartMove(VELNO_AXIS_PRIMARY, dir == DIRECTION_EAST ? 1.0 : -1.0,
                     dir == DIRECTION_EAST ? "the move east" : "the move west");
}

// Asks the driver for the axis's rates, lets ChooseRate pick a speed for the selected slew rate,
// then starts the axis at that speed with the direction's sign. The motion goes on until StopMove
// sends rate zero.
bool VelnoTelescope::StartMove(int axis, double sign, const char* what) {
    if (!telescope_.CanMoveAxis()) {
        LOG_ERROR("This telescope's driver does not move at a rate.");
        return false;
    }
    if (isParked()) {
        LOG_ERROR("The telescope is parked: unpark it first.");
        return false;
    }
    // Held by shared pointers that the call copies: CallLibrary may give up while the driver is
    // still working, and a late answer must then land in memory that outlives this function.
    auto ranges = std::make_shared<std::vector<double>>(2 * VELNO_MAX_AXIS_RATES);
    auto count = std::make_shared<int>(0);
    // An empty answer also compares unequal to 1, so a timeout and a driver's refusal both take
    // the failure path. The other library calls here use the same test.
    if (CallLibrary("reading the move rates", [this, axis, ranges, count] {
            return telescope_.AxisRates(axis, ranges->data(), VELNO_MAX_AXIS_RATES, *count);
        }) != 1) {
        LOG_ERROR("The telescope did not say at which rates it moves.");
        return false;
    }
    std::vector<velno::paddle::RateRange> offered;
    // The ranges lie flat, two numbers each: range 1 is read from elements 2 and 3.
    for (int i = 0; i < *count; ++i) {
        offered.push_back({(*ranges)[2 * i], (*ranges)[2 * i + 1]});
    }
    const velno::paddle::RateRequest request{NamedRateAt(IUFindOnSwitchIndex(&SlewRateSP)), 0.0};
    const std::optional<double> speed = velno::paddle::ChooseRate(request, offered);
    if (!speed) {
        LOG_ERROR("The telescope offers no move rate on that axis.");
        return false;
    }
    const double rate = sign * *speed;
    if (CallLibrary(what, [this, axis, rate] { return telescope_.MoveAxis(axis, rate); }) != 1) {
        LOGF_ERROR("The telescope did not take %s.", what);
        return false;
    }
    // The unsigned speed is logged: 0.5 deg/s reads as 119.7x sidereal, whichever the direction.
    LOGF_INFO("Moving at %.4f deg/s (%.1fx sidereal).", *speed, *speed / kSiderealDegreesPerSecond);
    return true;
}

bool VelnoTelescope::StopMove(int axis, const char* what) {
    if (CallLibrary(what, [this, axis] { return telescope_.MoveAxis(axis, 0.0); }) != 1) {
        LOGF_ERROR("The telescope did not take %s.", what);
        return false;
    }
    return true;
}

// ---- guiding ---------------------------------------------------------------

IPState VelnoTelescope::GuideNorth(uint32_t ms) {
    return StartGuide(VELNO_GUIDE_NORTH, ms);
}
IPState VelnoTelescope::GuideSouth(uint32_t ms) {
    return StartGuide(VELNO_GUIDE_SOUTH, ms);
}
IPState VelnoTelescope::GuideEast(uint32_t ms) {
    return StartGuide(VELNO_GUIDE_EAST, ms);
}
IPState VelnoTelescope::GuideWest(uint32_t ms) {
    return StartGuide(VELNO_GUIDE_WEST, ms);
}

// Returns busy as soon as the driver accepts the pulse, without waiting for it to finish.
// Completion is reported later, from the timer through FollowGuide and EndGuides.
IPState VelnoTelescope::StartGuide(int direction, uint32_t ms) {
    if (!telescope_.CanPulseGuide()) {
        LOG_ERROR("This telescope's driver does not guide.");
        return IPS_ALERT;
    }
    if (isParked()) {
        LOG_ERROR("The telescope is parked: it takes no guide pulses.");
        return IPS_ALERT;
    }
    const int milliseconds = static_cast<int>(ms);
    if (CallLibrary("the guide pulse", [this, direction, milliseconds] {
            return telescope_.PulseGuide(direction, milliseconds);
        }) != 1) {
        LOG_ERROR("The telescope did not take the guide pulse.");
        return IPS_ALERT;
    }
    const bool northSouth = direction == VELNO_GUIDE_NORTH || direction == VELNO_GUIDE_SOUTH;
    (northSouth ? guidingNS_ : guidingWE_) = true;
    // The deadline only moves later, so a short pulse cannot cut the wait for a longer one on the
    // other axis. A 2000 ms pulse begun at second 100 gives 107; a 500 ms pulse at 100.2 would
    // give 105.7, and 107 stays.
    guideGiveUpSeconds_ =
        std::max(guideGiveUpSeconds_, SteadySeconds() + ms / 1000.0 + kGuideGraceSeconds);
    // A negative id means no timer is pending. With a driver that reports its pulses, a second
    // pulse joins the polling already under way.
    if (guideTimer_ < 0) {
        // The first look when the pulse should be over: a driver that cannot
        // report its pulses is taken at its word then.
        guideTimer_ =
            IEAddTimer(telescope_.CanReportPulseGuiding() ? kGuidePollMs : static_cast<int>(ms),
                       &VelnoTelescope::GuideTimerHit, this);
    }
    return IPS_BUSY;
}

void VelnoTelescope::GuideTimerHit(void* device) {
    auto* self = static_cast<VelnoTelescope*>(device);
    // INDI timers fire once, so this id is spent. It is cleared first so that EndGuides does not
    // try to remove it and FollowGuide can store a new one.
    self->guideTimer_ = -1;
    self->FollowGuide();
}

void VelnoTelescope::FollowGuide() {
    if (!guidingNS_ && !guidingWE_) {
        return;
    }
    if (telescope_.CanReportPulseGuiding()) {
        auto guiding = std::make_shared<int>(0);
        // Asked quietly, because at one poll every 50 ms a stuck driver would otherwise flood the
        // client with messages.
        const std::optional<int> asked = CallLibrary(
            "asking whether it guides",
            [this, guiding] { return telescope_.IsPulseGuiding(*guiding); }, true);
        // A failed or timed out poll does not count as the end; polling goes on until the deadline
        // passes. The driver gives one answer for both axes, so they are finished together.
        const bool ended = asked == 1 && *guiding == 0;
        if (!ended && SteadySeconds() < guideGiveUpSeconds_) {
            guideTimer_ = IEAddTimer(kGuidePollMs, &VelnoTelescope::GuideTimerHit, this);
            return;
        }
        if (!ended) {
            LOG_WARN("The telescope did not report the end of the guide pulse.");
        }
    }
    EndGuides();
}

// The pulses have ended (or the session has): both axes report it.
void VelnoTelescope::EndGuides() {
    if (guideTimer_ >= 0) {
        IERmTimer(guideTimer_);
        guideTimer_ = -1;
    }
    // Only an axis with a pulse under way is reported complete, so calling this again, or with no
    // pulse running, tells the client nothing.
    if (guidingNS_) {
        guidingNS_ = false;
        GuideComplete(AXIS_DE);
    }
    if (guidingWE_) {
        guidingWE_ = false;
        GuideComplete(AXIS_RA);
    }
    // Cleared so that the next pulse's deadline is worked out from its own length alone.
    guideGiveUpSeconds_ = 0.0;
}

// Only updates the property in memory; the caller defines or sends it. On failure the earlier
// values stay and the state turns to alert.
void VelnoTelescope::ReadGuideRates() {
    auto rates = std::make_shared<std::pair<double, double>>();
    if (CallLibrary("reading the guide rates", [this, rates] {
            return telescope_.GetGuideRates(rates->first, rates->second);
        }) != 1) {
        guideRateNP_.s = IPS_ALERT;
        return;
    }
    guideRateN_[0].value = rates->first / kSiderealDegreesPerSecond;
    guideRateN_[1].value = rates->second / kSiderealDegreesPerSecond;
    guideRateNP_.s = IPS_OK;
}

bool VelnoTelescope::SetGuideRates(double values[], char* names[], int n) {
    if (!telescope_.CanSetGuideRates()) {
        guideRateNP_.s = IPS_ALERT;
        IDSetNumber(&guideRateNP_, "This telescope's guide rates cannot be set.");
        return false;
    }
    // Starts from the current rates, so a client that sends only one of the two leaves the other
    // as it was.
    double we = guideRateN_[0].value;
    double ns = guideRateN_[1].value;
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(names[i], guideRateN_[0].name) == 0) {
            we = values[i];
        } else if (std::strcmp(names[i], guideRateN_[1].name) == 0) {
            ns = values[i];
        }
    }
    const double ra = we * kSiderealDegreesPerSecond;
    const double dec = ns * kSiderealDegreesPerSecond;
    if (CallLibrary("setting the guide rates",
                    [this, ra, dec] { return telescope_.SetGuideRates(ra, dec); }) != 1) {
        guideRateNP_.s = IPS_ALERT;
        IDSetNumber(&guideRateNP_, "The telescope did not take the guide rates.");
        return false;
    }
    // Read back so that the client is shown the rates the driver reports, which may differ from
    // those requested.
    ReadGuideRates();
    IDSetNumber(&guideRateNP_, nullptr);
    return true;
}

// ---- tracking and pier side ------------------------------------------------

bool VelnoTelescope::SetTrackEnabled(bool enabled) {
    const int on = enabled ? 1 : 0;
    if (CallLibrary("switching tracking", [this, on] { return telescope_.SetTracking(on); }) != 1) {
        LOGF_ERROR("The telescope did not switch tracking %s.", enabled ? "on" : "off");
        return false;
    }
    return true;
}

bool VelnoTelescope::SetTrackMode(uint8_t mode) {
    // The mode is a position in kTrackModes: 0 to 2 are accepted, and anything higher is refused
    // before the driver is called.
    if (mode >= sizeof kTrackModes / sizeof kTrackModes[0]) {
        return false;
    }
    const int rate = kTrackModes[mode];
    const std::optional<int> answer =
        CallLibrary("the tracking rate", [this, rate] { return telescope_.SetTrackingRate(rate); });
    // Tested apart from the general failure so the user learns that the rate itself is
    // unsupported. A timeout has no value, so it falls through to the next test.
    if (answer == VELNO_INVALID_VALUE) {
        LOG_ERROR("This telescope does not track at that rate.");
        return false;
    }
    if (answer != 1) {
        LOG_ERROR("The telescope did not take the tracking rate.");
        return false;
    }
    return true;
}

void VelnoTelescope::ReadPierSide() {
    if (!telescope_.CanGetPierSide()) {
        return;
    }
    auto side = std::make_shared<int>(VELNO_PIER_UNKNOWN);
    // When the driver does not answer, the last known pier side is kept rather than replaced by
    // unknown.
    if (CallLibrary(
            "reading the pier side", [this, side] { return telescope_.GetPierSide(*side); },
            true) != 1) {
        return;
    }
    // Any answer other than east or west is passed on as unknown.
    setPierSide(*side == VELNO_PIER_EAST   ? PIER_EAST
                : *side == VELNO_PIER_WEST ? PIER_WEST
                                           : PIER_UNKNOWN);
}

}  // namespace velno_indi
