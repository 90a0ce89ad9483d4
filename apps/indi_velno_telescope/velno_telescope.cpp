#include "velno_telescope.h"

#include <indilogger.h>
#include <libnova/ln_types.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "base/angles.h"
#include "base/civil_time.h"
#include "base/shown_text.h"
#include "coordinates.h"
#include "options.h"
#include "sun_guard.h"
#include "sync_choice.h"

namespace velno_indi {
namespace {

using velno::base::ShownText;

constexpr const char* kDriverFileProperty = "VELNO_DRIVER";
constexpr const char* kPortNumberProperty = "VELNO_PORT";
constexpr const char* kPortDeviceProperty = "DEVICE_PORT";
// INDI's own names for a connection over the network, as its serial drivers
// offer it: the mode, the address and port, TCP or UDP.
constexpr const char* kConnectionModeProperty = "CONNECTION_MODE";
constexpr const char* kDeviceAddressProperty = "DEVICE_ADDRESS";
constexpr const char* kConnectionTypeProperty = "CONNECTION_TYPE";
constexpr const char* kHorizontalProperty = "HORIZONTAL_COORD";
constexpr const char* kSolarFilterProperty = "VELNO_SOLAR_FILTER";
constexpr int kHighestPort = 255;
// A driver that cannot sync on any coordinates declares that the mount points
// at the last goto's target, so a client's coordinates must be that target.
constexpr double kSyncToleranceRadians = SlewProgress::kSettledRadians;

bool Named(const char* name, const char* expected) {
    return name != nullptr && std::strcmp(name, expected) == 0;
}

// libindi leaves an empty text as a null pointer.
std::string TextOf(const IText& text) {
    return text.text != nullptr ? text.text : "";
}

// Seconds between the UTC a client sent and this computer's clock.
double SecondsFromNow(const ln_date& utc) {
    std::tm t{};
    t.tm_year = utc.years - 1900;
    t.tm_mon = utc.months - 1;
    t.tm_mday = utc.days;
    t.tm_hour = utc.hours;
    t.tm_min = utc.minutes;
    t.tm_sec = static_cast<int>(utc.seconds);
    return std::difftime(timegm(&t), std::time(nullptr));
}

}  // namespace

VelnoTelescope::VelnoTelescope()
    : host_([this](const std::string& text, velno::MessageIcon icon) {
          LogLibraryMessage(text, icon);
      }) {
    setVersion(0, 1);
    // The library opens the port itself; INDI's connection plug-ins stay out.
    setTelescopeConnection(CONNECTION_NONE);
    SetTelescopeCapability(0, 0);
}

VelnoTelescope::~VelnoTelescope() {
    // The process ends (indiserver went away, a hang-up, SIGTERM): a mount
    // this device set moving is stopped before the session closes.
    const bool moving = TrackState == SCOPE_SLEWING || TrackState == SCOPE_PARKING;
    if (telescope_.IsConnected() && moving) {
        CallLibrary("the stop", [this] { return telescope_.AbortSlew(); });
    }
    if (telescope_.IsConnected()) {
        CallLibrary("closing the session", [this] { return telescope_.CloseCommSession(); });
    }
    // A driver stuck in a call still runs inside the library: the process
    // ends here rather than tear the library down under it.
    if (worker_.Busy()) {
        std::_Exit(EXIT_SUCCESS);
    }
}

std::optional<int> VelnoTelescope::CallLibrary(const char* what, std::function<int()> call,
                                               bool quietWhileStuck) {
    // The loop waits for every call it makes, so a busy worker is still in
    // a call given up on.
    if (worker_.Busy()) {
        if (!quietWhileStuck) {
            LOGF_ERROR("Not done (%s): the driver is still stuck in an earlier call.", what);
        }
        return std::nullopt;
    }
    std::optional<int> value =
        worker_.Call<int>([call = std::move(call)](CTelescope&) { return call(); }, kCallLimit);
    if (!value) {
        LOGF_ERROR(
            "The driver did not return from %s within %lld s: given up on it. The device "
            "still answers; calls to the driver fail until that call returns.",
            what, static_cast<long long>(kCallLimit.count()));
    }
    return value;
}

void VelnoTelescope::LogLibraryMessage(const std::string& text, velno::MessageIcon icon) {
    if (icon == velno::MessageIcon::Error) {
        LOG_ERROR(text.c_str());
    } else {
        LOG_INFO(text.c_str());
    }
}

bool VelnoTelescope::initProperties() {
    INDI::Telescope::initProperties();
    const HostSettings defaults;
    IUFillText(&driverFileT_[0], "FILE", "Driver file", defaults.driverFile.c_str());
    IUFillTextVector(&driverFileTP_, driverFileT_, 1, getDeviceName(), kDriverFileProperty,
                     "Velno driver", CONNECTION_TAB, IP_RW, 60, IPS_IDLE);
    IUFillNumber(&portNumberN_[0], "COM", "Port number (COMn)", "%.0f", 1, kHighestPort, 1,
                 defaults.port);
    IUFillNumberVector(&portNumberNP_, portNumberN_, 1, getDeviceName(), kPortNumberProperty,
                       "Port", CONNECTION_TAB, IP_RW, 60, IPS_IDLE);
    IUFillText(&portDeviceT_[0], "PORT", "Device of the port", defaults.portDevice.c_str());
    IUFillTextVector(&portDeviceTP_, portDeviceT_, 1, getDeviceName(), kPortDeviceProperty, "Ports",
                     CONNECTION_TAB, IP_RW, 60, IPS_IDLE);
    IUFillSwitch(&connectionModeS_[0], "CONNECTION_SERIAL", "Serial", ISS_ON);
    IUFillSwitch(&connectionModeS_[1], "CONNECTION_TCP", "Network", ISS_OFF);
    IUFillSwitchVector(&connectionModeSP_, connectionModeS_, 2, getDeviceName(),
                       kConnectionModeProperty, "Connection mode", CONNECTION_TAB, IP_RW,
                       ISR_1OFMANY, 60, IPS_IDLE);
    IUFillText(&deviceAddressT_[0], "ADDRESS", "Address", "");
    IUFillText(&deviceAddressT_[1], "PORT", "Port", "");
    IUFillTextVector(&deviceAddressTP_, deviceAddressT_, 2, getDeviceName(), kDeviceAddressProperty,
                     "Server", CONNECTION_TAB, IP_RW, 60, IPS_IDLE);
    IUFillSwitch(&connectionTypeS_[0], "TCP", "TCP", ISS_ON);
    IUFillSwitch(&connectionTypeS_[1], "UDP", "UDP", ISS_OFF);
    IUFillSwitchVector(&connectionTypeSP_, connectionTypeS_, 2, getDeviceName(),
                       kConnectionTypeProperty, "Connection type", CONNECTION_TAB, IP_RW,
                       ISR_1OFMANY, 60, IPS_IDLE);
    IUFillNumber(&horizontalN_[0], "ALT", "Alt (dd:mm:ss)", "%010.6m", -90, 90, 0, 0);
    IUFillNumber(&horizontalN_[1], "AZ", "Az (dd:mm:ss)", "%010.6m", 0, 360, 0, 0);
    IUFillNumberVector(&horizontalNP_, horizontalN_, 2, getDeviceName(), kHorizontalProperty,
                       "Horizontal", MAIN_CONTROL_TAB, IP_RO, 60, IPS_IDLE);
    IUFillSwitch(&solarFilterS_[0], "NONE", "None", ISS_ON);
    IUFillSwitch(&solarFilterS_[1], "FITTED", "Fitted (aperture and finder)", ISS_OFF);
    IUFillSwitchVector(&solarFilterSP_, solarFilterS_, 2, getDeviceName(), kSolarFilterProperty,
                       "Solar filter", OPTIONS_TAB, IP_RW, ISR_1OFMANY, 60, IPS_IDLE);
    InitMotionProperties();
    return true;
}

void VelnoTelescope::ISGetProperties(const char* dev) {
    INDI::Telescope::ISGetProperties(dev);
    defineProperty(&driverFileTP_);
    defineProperty(&portNumberNP_);
    defineProperty(&portDeviceTP_);
    defineProperty(&connectionModeSP_);
    defineProperty(&deviceAddressTP_);
    defineProperty(&connectionTypeSP_);
    defineProperty(&solarFilterSP_);
    // The saved options follow their definitions, as libindi loads only
    // defined properties; indiserver asks for the properties as soon as it
    // has started the device, so they are in place before any connection.
    if (!optionsLoaded_) {
        optionsLoaded_ = true;
        loadConfig(true, kDriverFileProperty);
        loadConfig(true, kPortNumberProperty);
        loadConfig(true, kPortDeviceProperty);
        loadConfig(true, kConnectionModeProperty);
        loadConfig(true, kDeviceAddressProperty);
        loadConfig(true, kConnectionTypeProperty);
    }
}

bool VelnoTelescope::updateProperties() {
    INDI::Telescope::updateProperties();
    if (isConnected() && telescope_.CanGetAltAz()) {
        defineProperty(&horizontalNP_);
    } else {
        deleteProperty(horizontalNP_.name);
    }
    UpdateMotionProperties();
    // Clients see the position at once, not only after the first poll.
    if (isConnected()) {
        ReadScopeStatus();
    }
    return true;
}

bool VelnoTelescope::saveConfigItems(FILE* fp) {
    INDI::Telescope::saveConfigItems(fp);
    IUSaveConfigText(fp, &driverFileTP_);
    IUSaveConfigNumber(fp, &portNumberNP_);
    IUSaveConfigText(fp, &portDeviceTP_);
    IUSaveConfigSwitch(fp, &connectionModeSP_);
    IUSaveConfigText(fp, &deviceAddressTP_);
    IUSaveConfigSwitch(fp, &connectionTypeSP_);
    return true;
}

// ---- options ---------------------------------------------------------------

bool VelnoTelescope::ISNewText(const char* dev, const char* name, char* texts[], char* names[],
                               int n) {
    if (Named(dev, getDeviceName()) && n >= 1) {
        if (Named(name, kDriverFileProperty)) {
            return SetDriverFile(texts[0]);
        }
        if (Named(name, kPortDeviceProperty)) {
            return SetPortDevice(texts[0]);
        }
        if (Named(name, kDeviceAddressProperty)) {
            return SetDeviceAddress(texts, names, n);
        }
    }
    return INDI::Telescope::ISNewText(dev, name, texts, names, n);
}

bool VelnoTelescope::ISNewNumber(const char* dev, const char* name, double values[], char* names[],
                                 int n) {
    if (Named(dev, getDeviceName()) && n >= 1 && Named(name, kPortNumberProperty)) {
        return SetPortNumber(values[0]);
    }
    if (Named(dev, getDeviceName()) &&
        (Named(name, GuideNSNP.name) || Named(name, GuideWENP.name))) {
        processGuiderProperties(name, values, names, n);
        return true;
    }
    if (Named(dev, getDeviceName()) && Named(name, guideRateNP_.name)) {
        return SetGuideRates(values, names, n);
    }
    return INDI::Telescope::ISNewNumber(dev, name, values, names, n);
}

bool VelnoTelescope::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                                 int n) {
    if (Named(dev, getDeviceName()) && Named(name, kSolarFilterProperty)) {
        return SetSolarFilter(states, names, n);
    }
    if (Named(dev, getDeviceName()) && Named(name, kConnectionModeProperty)) {
        return SetChoice(connectionModeSP_, states, names, n);
    }
    if (Named(dev, getDeviceName()) && Named(name, kConnectionTypeProperty)) {
        return SetChoice(connectionTypeSP_, states, names, n);
    }
    // The drivers cannot tell whether the mount was parked before this
    // session; libindi would refuse an unpark it has not seen a park for, so
    // it is passed on (unparking a mount that is not parked does no harm).
    if (Named(dev, getDeviceName()) && Named(name, ParkSP.name) && CanPark() &&
        TrackState != SCOPE_PARKED && TrackState != SCOPE_PARKING) {
        for (int i = 0; i < n; ++i) {
            if (states[i] == ISS_ON && Named(names[i], "UNPARK")) {
                return UnPark();
            }
        }
    }
    return INDI::Telescope::ISNewSwitch(dev, name, states, names, n);
}

bool VelnoTelescope::SetDriverFile(const char* value) {
    const std::string problem = DriverFileProblem(value);
    if (!problem.empty()) {
        driverFileTP_.s = IPS_ALERT;
        IDSetText(&driverFileTP_, nullptr);
        LOGF_ERROR("Driver file \"%s\" refused: %s.", ShownText(value).c_str(),
                   ShownText(problem).c_str());
        return false;
    }
    const bool changed = TextOf(driverFileT_[0]) != value;
    IUSaveText(&driverFileT_[0], value);
    // Kept before the client hears Ok.
    if (changed) {
        SaveOption(kDriverFileProperty);
    }
    driverFileTP_.s = IPS_OK;
    IDSetText(&driverFileTP_, nullptr);
    return true;
}

bool VelnoTelescope::SetPortDevice(const char* value) {
    const std::string problem = PortDeviceRefusal(value);
    if (!problem.empty()) {
        portDeviceTP_.s = IPS_ALERT;
        IDSetText(&portDeviceTP_, nullptr);
        LOGF_ERROR("Port device \"%s\" refused: %s.", ShownText(value).c_str(),
                   ShownText(problem).c_str());
        return false;
    }
    const bool changed = TextOf(portDeviceT_[0]) != value;
    IUSaveText(&portDeviceT_[0], value);
    // Kept before the client hears Ok.
    if (changed) {
        SaveOption(kPortDeviceProperty);
    }
    portDeviceTP_.s = IPS_OK;
    IDSetText(&portDeviceTP_, nullptr);
    return true;
}

bool VelnoTelescope::SetDeviceAddress(char* texts[], char* names[], int n) {
    std::string address = TextOf(deviceAddressT_[0]);
    std::string port = TextOf(deviceAddressT_[1]);
    for (int i = 0; i < n; ++i) {
        if (Named(names[i], "ADDRESS")) {
            address = texts[i] != nullptr ? texts[i] : "";
        } else if (Named(names[i], "PORT")) {
            port = texts[i] != nullptr ? texts[i] : "";
        }
    }
    const std::string problem = NetworkAddressProblem(address, port);
    if (!problem.empty()) {
        deviceAddressTP_.s = IPS_ALERT;
        IDSetText(&deviceAddressTP_, nullptr);
        LOGF_ERROR("Address \"%s\" port \"%s\" refused: %s.", ShownText(address).c_str(),
                   ShownText(port).c_str(), ShownText(problem).c_str());
        return false;
    }
    const bool changed =
        TextOf(deviceAddressT_[0]) != address || TextOf(deviceAddressT_[1]) != port;
    IUSaveText(&deviceAddressT_[0], address.c_str());
    IUSaveText(&deviceAddressT_[1], port.c_str());
    if (changed) {
        SaveOption(kDeviceAddressProperty);
    }
    deviceAddressTP_.s = IPS_OK;
    IDSetText(&deviceAddressTP_, nullptr);
    return true;
}

bool VelnoTelescope::SetChoice(ISwitchVectorProperty& choice, ISState* states, char* names[],
                               int n) {
    if (IUUpdateSwitch(&choice, states, names, n) != 0) {
        choice.s = IPS_ALERT;
        IDSetSwitch(&choice, nullptr);
        return false;
    }
    SaveOption(choice.name);
    choice.s = IPS_OK;
    IDSetSwitch(&choice, nullptr);
    return true;
}

bool VelnoTelescope::SetPortNumber(double value) {
    if (!(value >= 1 && value <= kHighestPort) || value != std::floor(value)) {
        portNumberNP_.s = IPS_ALERT;
        IDSetNumber(&portNumberNP_, nullptr);
        LOGF_ERROR("Port number %g refused: a whole number from 1 to %d.", value, kHighestPort);
        return false;
    }
    const bool changed = portNumberN_[0].value != value;
    portNumberN_[0].value = value;
    // Kept before the client hears Ok.
    if (changed) {
        SaveOption(kPortNumberProperty);
    }
    portNumberNP_.s = IPS_OK;
    IDSetNumber(&portNumberNP_, nullptr);
    return true;
}

bool VelnoTelescope::SetSolarFilter(ISState* states, char* names[], int n) {
    if (IUUpdateSwitch(&solarFilterSP_, states, names, n) != 0) {
        solarFilterSP_.s = IPS_ALERT;
        IDSetSwitch(&solarFilterSP_, nullptr);
        return false;
    }
    solarFilterSP_.s = IPS_OK;
    IDSetSwitch(&solarFilterSP_, nullptr);
    if (solarFilterS_[1].s == ISS_ON) {
        LOGF_WARN(
            "Solar filter declared fitted: gotos nearer than %.0f degrees to the Sun are "
            "allowed. Cover or remove the finder as well.",
            velno::apps::kSunSafetyDegrees);
    } else {
        LOG_INFO("No solar filter: gotos near the Sun are refused.");
    }
    return true;
}

void VelnoTelescope::SaveOption(const char* property) {
    saveConfig(true, property);
    NoteAppliesAtNextConnection();
}

void VelnoTelescope::NoteAppliesAtNextConnection() {
    if (isConnected()) {
        LOG_INFO("The new setting applies from the next connection.");
    }
}

HostSettings VelnoTelescope::OptionSettings() const {
    HostSettings settings;
    settings.driverFile = TextOf(driverFileT_[0]);
    settings.port = static_cast<int>(portNumberN_[0].value);
    settings.portDevice = TextOf(portDeviceT_[0]);
    // In the network mode the port stands for the address instead.
    if (connectionModeS_[1].s == ISS_ON) {
        settings.portDevice =
            NetworkAddress(connectionTypeS_[1].s == ISS_ON, TextOf(deviceAddressT_[0]),
                           TextOf(deviceAddressT_[1]));
    }
    return settings;
}

// ---- session ---------------------------------------------------------------

bool VelnoTelescope::Connect() {
    if (telescope_.IsConnected()) {
        return true;
    }
    const HostSettings settings = OptionSettings();
    const std::string problem = DriverFileProblem(settings.driverFile);
    if (!problem.empty()) {
        LOGF_ERROR("Not connected: %s.", ShownText(problem).c_str());
        return false;
    }
    host_.SetSettings(settings);
    telescope_.LoadDefaults();
    if (CallLibrary("opening the session", [this] { return telescope_.OpenCommSession(); }) != 1) {
        LOGF_ERROR("Not connected: the session with %s did not open.",
                   ShownText(settings.driverFile).c_str());
        return false;
    }
    // Four slew rates (Guide, Centering, Find, Max) where the driver moves.
    SetTelescopeCapability(CapabilitiesOfDriver() | MotionCapabilities(),
                           telescope_.CanMoveAxis() ? 4 : 0);
    NameSlewRates();
    ShowMountSite();
    TrackState = SCOPE_IDLE;
    gotoTarget_.reset();
    readFailureReported_ = false;
    LOGF_INFO("Connected through %s.", ShownText(settings.driverFile).c_str());
    SetTimer(getCurrentPollingPeriod());
    return true;
}

bool VelnoTelescope::Disconnect() {
    if (!CallLibrary("closing the session", [this] { return telescope_.CloseCommSession(); })) {
        return false;
    }
    EndGuides();
    LOG_INFO("Disconnected.");
    return true;
}

uint32_t VelnoTelescope::CapabilitiesOfDriver() {
    uint32_t capability = 0;
    if (telescope_.CanSlew()) {
        capability |= TELESCOPE_CAN_GOTO;
    }
    if (telescope_.CanSync()) {
        capability |= TELESCOPE_CAN_SYNC;
    }
    if (telescope_.CanSetTime()) {
        capability |= TELESCOPE_HAS_TIME;
    }
    if (telescope_.CanSetPos()) {
        capability |= TELESCOPE_HAS_LOCATION;
    }
    if (telescope_.CanAbortSlew()) {
        capability |= TELESCOPE_CAN_ABORT;
    }
    // INDI has one capability for both directions.
    if (telescope_.CanPark() && telescope_.CanUnpark()) {
        capability |= TELESCOPE_CAN_PARK;
    }
    return capability;
}

// ---- position --------------------------------------------------------------

bool VelnoTelescope::ReadScopeStatus() {
    if (!telescope_.IsConnected() || !telescope_.CanGetRADec()) {
        return true;
    }
    auto position = std::make_shared<std::pair<double, double>>();
    const std::optional<int> read = CallLibrary(
        "reading the position",
        [this, position] { return telescope_.GetRADec(position->first, position->second); }, true);
    const double ra = position->first;
    const double dec = position->second;
    if (read != 1) {
        if (!readFailureReported_) {
            LOG_WARN("The telescope did not report its position.");
            readFailureReported_ = true;
        }
        return false;
    }
    readFailureReported_ = false;
    FollowMotion({ra, dec});
    NewRaDec(NormalizedHours(RadiansToHours(ra)), RadiansToDegrees(dec));
    ReadHorizontal();
    ReadPierSide();
    return true;
}

void VelnoTelescope::FollowMotion(const EquatorialRadians& position) {
    if (TrackState != SCOPE_SLEWING && TrackState != SCOPE_PARKING) {
        return;
    }
    if (const std::optional<bool> slewing = DriverReportsSlewing()) {
        if (!*slewing) {
            FinishMotion(true);
        }
        return;
    }
    if (TrackState != SCOPE_SLEWING) {
        return;
    }
    switch (slewProgress_.Next(position)) {
        case SlewProgress::Verdict::Moving:
            return;
        case SlewProgress::Verdict::Arrived:
            FinishMotion(true);
            return;
        case SlewProgress::Verdict::StoppedAway:
            FinishMotion(false);
            return;
    }
}

// What the driver says, where it can say it; nothing when it cannot.
std::optional<bool> VelnoTelescope::DriverReportsSlewing() {
    if (!telescope_.CanReportSlewing()) {
        return std::nullopt;
    }
    auto slewing = std::make_shared<int>(0);
    if (CallLibrary(
            "asking whether it slews", [this, slewing] { return telescope_.IsSlewing(*slewing); },
            true) != 1) {
        return std::nullopt;
    }
    return *slewing != 0;
}

void VelnoTelescope::FinishMotion(bool arrived) {
    if (TrackState == SCOPE_PARKING) {
        SetParked(true);
        return;
    }
    if (arrived) {
        LOG_INFO("Slew is complete.");
    } else {
        LOG_WARN("The mount has stopped away from the target.");
    }
    TrackState = SCOPE_TRACKING;
}

void VelnoTelescope::ReadHorizontal() {
    if (!telescope_.CanGetAltAz()) {
        return;
    }
    auto horizontal = std::make_shared<std::pair<double, double>>();
    const bool read = CallLibrary(
                          "reading altitude and azimuth",
                          [this, horizontal] {
                              return telescope_.GetAltAz(horizontal->first, horizontal->second);
                          },
                          true) == 1;
    const double alt = horizontal->first;
    const double az = horizontal->second;
    const double altDegrees = RadiansToDegrees(alt);
    const double azDegrees = std::fmod(RadiansToDegrees(az) + 360.0, 360.0);
    const IPState state = read ? IPS_OK : IPS_ALERT;
    // Sent when it moves by an arcsecond or its state changes, as INDI's
    // own position is.
    const double arcsecond = 1.0 / 3600;
    if (state == horizontalNP_.s && std::fabs(altDegrees - horizontalN_[0].value) < arcsecond &&
        std::fabs(azDegrees - horizontalN_[1].value) < arcsecond) {
        return;
    }
    if (read) {
        horizontalN_[0].value = altDegrees;
        horizontalN_[1].value = azDegrees;
    }
    horizontalNP_.s = state;
    IDSetNumber(&horizontalNP_, nullptr);
}

// ---- goto and sync ---------------------------------------------------------

// Before any goto reaches the library; a sync moves nothing and is not
// checked.
bool VelnoTelescope::SunAllowsGoto(double raHours, double decDegrees) {
    const velno::apps::SunCheck check =
        velno::apps::CheckSunDistanceNow(raHours, decDegrees, solarFilterS_[1].s == ISS_ON);
    const std::string text = velno::apps::SunCheckText(
        check, "set Solar filter to Fitted (" + std::string(kSolarFilterProperty) + ")");
    if (check.Refused()) {
        LOGF_ERROR("The goto was %s", text.c_str());
        return false;
    }
    if (!text.empty()) {
        LOGF_WARN("%s", text.c_str());
    }
    return true;
}

bool VelnoTelescope::Goto(double raHours, double decDegrees) {
    if (!SunAllowsGoto(raHours, decDegrees)) {
        return false;
    }
    const EquatorialRadians target{HoursToRadians(raHours), DegreesToRadians(decDegrees)};
    const std::optional<int> answer = CallLibrary(
        "the goto", [this, target] { return telescope_.SlewToRADec(target.ra, target.dec); });
    if (!answer) {
        return false;
    }
    const int result = *answer;
    if (result == -1) {
        LOG_ERROR(
            "The mount refused the target as unreachable (below the horizon or beyond "
            "its limits).");
        return false;
    }
    if (result != 1) {
        LOG_ERROR("The telescope did not take the goto.");
        return false;
    }
    gotoTarget_ = target;
    slewProgress_.Start(target);
    TrackState = SCOPE_SLEWING;
    LOGF_INFO("Slewing to RA %.5f h, Dec %.4f deg.", raHours, decDegrees);
    return true;
}

bool VelnoTelescope::Sync(double raHours, double decDegrees) {
    const EquatorialRadians position{HoursToRadians(raHours), DegreesToRadians(decDegrees)};
    const SyncCalls calls{
        [this](const EquatorialRadians& p) {
            return CallLibrary("the sync", [&] { return telescope_.SyncToRADec(p.ra, p.dec); })
                .value_or(0);
        },
        [this] {
            return CallLibrary("the sync", [this] { return telescope_.Sync(); }).value_or(0);
        }};
    switch (SyncOn(position, gotoTarget_, kSyncToleranceRadians, calls)) {
        case SyncOutcome::kOnlyOnGotoTarget:
            LOG_ERROR(
                "The telescope did not take the sync on these coordinates. A velno driver "
                "without a sync on any coordinates syncs only on the target of the last goto: "
                "go to the object first, centre it, then sync on the same coordinates.");
            return false;
        case SyncOutcome::kRefused:
            LOG_ERROR("The telescope did not take the sync.");
            return false;
        case SyncOutcome::kSyncedOnPosition:
            if (!gotoTarget_ || Separation(*gotoTarget_, position) > kSyncToleranceRadians) {
                LOGF_INFO("Synced on RA %.5f h, Dec %.4f deg.", raHours, decDegrees);
                break;
            }
            [[fallthrough]];
        case SyncOutcome::kSyncedOnGotoTarget:
            LOG_INFO("Synced on the last goto's target.");
            break;
    }
    EqNP.s = IPS_OK;
    NewRaDec(raHours, decDegrees);
    return true;
}

// ---- abort and park --------------------------------------------------------

bool VelnoTelescope::Abort() {
    if (CallLibrary("the stop", [this] { return telescope_.AbortSlew(); }) != 1) {
        LOG_ERROR("The telescope did not take the stop.");
        return false;
    }
    // A stopped park leaves the mount unparked where it stopped.
    if (TrackState == SCOPE_SLEWING || TrackState == SCOPE_PARKING) {
        TrackState = SCOPE_IDLE;
    }
    if (ParkSP.s == IPS_BUSY) {
        ParkSP.s = IPS_IDLE;
        IDSetSwitch(&ParkSP, nullptr);
    }
    // The stop ends guide pulses and moves too.
    EndGuides();
    LOG_INFO("Stopped.");
    return true;
}

bool VelnoTelescope::Park() {
    if (CallLibrary("the park", [this] { return telescope_.Park(); }) != 1) {
        LOG_ERROR("The telescope did not take the park command.");
        return false;
    }
    if (!telescope_.CanReportSlewing()) {
        SetParked(true);  // nothing tells when it is there; the mount has taken it
        return true;
    }
    TrackState = SCOPE_PARKING;
    LOG_INFO("Parking...");
    return true;
}

bool VelnoTelescope::UnPark() {
    if (CallLibrary("the unpark", [this] { return telescope_.Unpark(); }) != 1) {
        LOG_ERROR("The telescope did not take the unpark command.");
        return false;
    }
    SetParked(false);
    return true;
}

// ---- time and site ---------------------------------------------------------

// The site the mount keeps, where the driver can tell, becomes the device's
// location (INDI counts longitude 0..360 east); a client's own still goes to
// the mount when it sends one.
void VelnoTelescope::ShowMountSite() {
    auto site = std::make_shared<std::optional<velno::programs::MountSite>>();
    const std::optional<int> asked = CallLibrary(
        "reading the site",
        [this, site] {
            *site = velno::programs::SiteFromMount(telescope_);
            return 1;
        },
        true);
    if (!asked || !*site) {
        return;
    }
    LocationN[LOCATION_LATITUDE].value = (*site)->site.latitudeDegrees;
    LocationN[LOCATION_LONGITUDE].value = velno::WrapDegrees360((*site)->site.longitudeDegrees);
    LocationNP.s = IPS_OK;
    IDSetNumber(&LocationNP, nullptr);
}

int VelnoTelescope::SiteOffsetMinutes() const {
    return clientOffsetMinutes_ ? *clientOffsetMinutes_
                                : velno::ComputerUtcOffsetMinutes(velno::CurrentUnixSeconds());
}

bool VelnoTelescope::updateTime(ln_date* utc, double utcOffsetHours) {
    clientOffsetMinutes_ = OffsetMinutes(utcOffsetHours);
    // The drivers take the UTC offset with the site; hand it over first so
    // that the clock is set with it.
    if (telescope_.CanSetPos() && LocationNP.s == IPS_OK) {
        updateLocation(LocationN[LOCATION_LATITUDE].value, LocationN[LOCATION_LONGITUDE].value,
                       LocationN[LOCATION_ELEVATION].value);
    }
    if (CallLibrary("setting the time", [this] { return telescope_.UpdateTime(); }) != 1) {
        LOG_ERROR("The telescope did not take the time.");
        return false;
    }
    const double difference = utc ? SecondsFromNow(*utc) : 0;
    if (std::fabs(difference) > 60) {
        LOGF_WARN(
            "The telescope's clock was set from this computer's clock; the time sent "
            "was %.0f s %s of it.",
            std::fabs(difference), difference > 0 ? "ahead" : "behind");
    }
    return true;
}

bool VelnoTelescope::updateLocation(double latitude, double longitude, double elevation) {
    (void)elevation;  // the drivers take no elevation
    const double latitudeRadians = DegreesToRadians(latitude);
    const double longitudeRadians = DriverLongitude(longitude);
    const int offsetMinutes = SiteOffsetMinutes();
    if (CallLibrary("setting the site", [=] {
            return telescope_.UpdatePosition(latitudeRadians, longitudeRadians, offsetMinutes);
        }) != 1) {
        LOG_ERROR("The telescope did not take the site.");
        return false;
    }
    return true;
}

}  // namespace velno_indi
