// One telescope driven through an INDI server.
#include "indi_telescope.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/angles.h"
#include "base/civil_time.h"
#include "velno/driver.h"

namespace velno::indi {

namespace {

using velno::DegreesToRadians;
using velno::FullTurnRadians;
using velno::RadiansToDegrees;
using velno::WrapDegrees360;

constexpr const char* kConnection = "CONNECTION";
constexpr const char* kEquatorial = "EQUATORIAL_EOD_COORD";
constexpr const char* kHorizontal = "HORIZONTAL_COORD";
constexpr const char* kCoordSet = "ON_COORD_SET";
constexpr const char* kSite = "GEOGRAPHIC_COORD";
constexpr const char* kTime = "TIME_UTC";
constexpr const char* kPark = "TELESCOPE_PARK";
constexpr const char* kAbort = "TELESCOPE_ABORT_MOTION";
constexpr const char* kDriverInfo = "DRIVER_INFO";
constexpr int kTelescopeInterface = 1;

// A device finishes defining its properties in one burst; once none has
// come for this long the set is taken as complete.
constexpr auto kQuietAfterDefinitions = std::chrono::milliseconds(300);
// A park is waited for while the mount makes progress: each update of its
// position or of the park property gives it the configured time-out again,
// up to this much in all.
constexpr auto kLongestPark = std::chrono::minutes(10);
// How often a park in progress is reported on standard error.
constexpr auto kParkReportInterval = std::chrono::seconds(5);

bool IsTelescope(const MirrorView& view, const std::string& device) {
    if (view.Find(device, kEquatorial) != nullptr) {
        return true;
    }
    const PropertySnapshot* info = view.Find(device, kDriverInfo);
    if (info == nullptr) {
        return false;
    }
    auto interface = info->texts.find("DRIVER_INTERFACE");
    return interface != info->texts.end() &&
           (std::atoi(interface->second.c_str()) & kTelescopeInterface) != 0;
}

bool ReportsCoordinates(const PropertySnapshot* equatorial) {
    return equatorial != nullptr && equatorial->numbers.count("RA") != 0 &&
           equatorial->numbers.count("DEC") != 0;
}

// INDI's serial drivers define the position with a placeholder (RA 0 h,
// Dec 0 deg, Idle) and fill it in at their first poll of the mount. A value
// is real once the device has updated it or reports it in a state other
// than Idle.
bool HoldsRealValue(const PropertySnapshot* snapshot) {
    return snapshot != nullptr && (snapshot->updated || snapshot->state != PropertyState::Idle);
}

// A device answers a park it has taken with Busy (on its way) or Ok (there
// at once), and a park of a parked mount with Idle; Alert with PARK still On
// is a refused unpark. A stopped park comes back Alert with both switches
// Off.
bool IsParked(const PropertySnapshot& park) {
    return park.SwitchIsOn("PARK") && park.state != PropertyState::Busy;
}

bool IsParking(const PropertySnapshot& park) {
    return park.SwitchIsOn("PARK") && park.state == PropertyState::Busy;
}

bool IsConnected(const PropertySnapshot* connection) {
    return connection != nullptr && connection->SwitchIsOn("CONNECT") &&
           connection->state == PropertyState::Ok;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

// The host's right ascension in degrees as INDI's hours in [0, 24).
double RaHours(double raDegrees) {
    return velno::DegreesToHours(WrapDegrees360(raDegrees));
}

// The text element `name` of a property the device has.
std::optional<std::string> TextOf(const std::optional<PropertySnapshot>& property,
                                  const char* name) {
    if (!property) {
        return std::nullopt;
    }
    const auto found = property->texts.find(name);
    return found != property->texts.end() ? std::optional<std::string>(found->second)
                                          : std::nullopt;
}

std::string OffsetHours(int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", minutes / 60.0);
    return text;
}

}  // namespace

IndiTelescope::IndiTelescope(IndiSettings settings) : settings_(std::move(settings)) {}

IndiTelescope::~IndiTelescope() {
    link_.reset();
}

Deadline IndiTelescope::DeadlineFor(int tenths) const {
    if (tenths > 0) {
        return Clock::now() + std::chrono::milliseconds(100LL * tenths);
    }
    return Clock::now() + std::chrono::seconds(settings_.timeoutSeconds);
}

bool IndiTelescope::Prepare() {
    const Deadline deadline = DeadlineFor(0);
    link_ = std::make_unique<IndiLink>(mirror_);
    prepared_ = link_->Connect(settings_.host, settings_.port, deadline) && FindDevice(deadline) &&
                ConnectDevice(deadline);
    return prepared_;
}

bool IndiTelescope::FindDevice(Deadline deadline) {
    const std::string wanted = settings_.device;
    std::string found;
    mirror_.WaitUntil(deadline, [&](const MirrorView& view) {
        if (!wanted.empty()) {
            found = view.Find(wanted, kConnection) != nullptr ? wanted : "";
            return !found.empty();
        }
        for (const std::string& device : view.Devices()) {
            if (IsTelescope(view, device) && view.Find(device, kConnection) != nullptr) {
                found = device;
                return true;
            }
        }
        return false;
    });
    device_ = found;
    return !device_.empty();
}

bool IndiTelescope::ConnectDevice(Deadline deadline) {
    const auto connection = Property(kConnection);
    if (!IsConnected(connection ? &*connection : nullptr)) {
        ownsConnection_ = true;
        Choose(kConnection, "CONNECT");
    }
    bool alert = false;
    const bool connected = mirror_.WaitUntil(deadline, [&](const MirrorView& view) {
        const PropertySnapshot* connection = view.Find(device_, kConnection);
        alert = connection != nullptr && connection->state == PropertyState::Alert;
        return alert ||
               (IsConnected(connection) && ReportsCoordinates(view.Find(device_, kEquatorial)));
    });
    if (!connected || alert) {
        return false;
    }
    // Wait for the rest of the definitions the connection brings.
    std::size_t count = 0;
    mirror_.Read([&](const MirrorView& view) { count = view.PropertyCount(device_); });
    while (Clock::now() < deadline) {
        const bool more = mirror_.WaitUntil(
            std::min(deadline, Clock::now() + kQuietAfterDefinitions),
            [&](const MirrorView& view) { return view.PropertyCount(device_) != count; });
        if (!more) {
            break;
        }
        mirror_.Read([&](const MirrorView& view) { count = view.PropertyCount(device_); });
    }
    return mirror_.IsServerUp();
}

int IndiTelescope::Capability(int code) const {
    if (code == QUERY_SHUTDOWN) {
        // Even a session that failed to open holds a server connection to
        // let go of.
        return 1;
    }
    if (!prepared_) {
        return 0;
    }
    const auto coordSet = Property(kCoordSet);
    const auto equatorial = Property(kEquatorial);
    switch (code) {
        case QUERY_GET_RADEC:
            return equatorial ? 1 : 0;
        case QUERY_GET_ALTAZ:
            return Has(kHorizontal) ? 1 : 0;
        case QUERY_SLEW:
            return equatorial && equatorial->writable && coordSet &&
                           (coordSet->HasElement("TRACK") || coordSet->HasElement("SLEW"))
                       ? 1
                       : 0;
        case QUERY_SET_TIME:
            return Has(kTime) ? 1 : 0;
        case QUERY_SET_POSITION:
            return Has(kSite) ? 1 : 0;
        case QUERY_SYNC:
            return equatorial && equatorial->writable && coordSet && coordSet->HasElement("SYNC")
                       ? 1
                       : 0;
        default:
            return 0;
    }
}

bool IndiTelescope::UnderControl(Deadline deadline) {
    if (!prepared_ || !Alive(deadline)) {
        return false;
    }
    const auto connection = Property(kConnection);
    const auto equatorial = Property(kEquatorial);
    if (!IsConnected(connection ? &*connection : nullptr) ||
        !ReportsCoordinates(equatorial ? &*equatorial : nullptr)) {
        return false;
    }
    if (settings_.unparkOnOpen && ReportsParked() && !Unpark(deadline)) {
        std::fprintf(stderr,
                     "indi.drv: %s is parked and did not unpark; it refuses slews until it is "
                     "unparked\n",
                     device_.c_str());
    }
    return true;
}

bool IndiTelescope::ReadRADec(double& raRadians, double& decRadians, Deadline deadline) {
    raRadians = 0.0;
    decRadians = 0.0;
    if (!Alive(deadline) || !WaitForRealValue(kEquatorial, deadline)) {
        return false;
    }
    const auto equatorial = Property(kEquatorial);
    if (!ReportsCoordinates(equatorial ? &*equatorial : nullptr)) {
        return false;
    }
    raRadians = FullTurnRadians(velno::HoursToDegrees(equatorial->numbers.at("RA")));
    decRadians = DegreesToRadians(equatorial->numbers.at("DEC"));
    return true;
}

bool IndiTelescope::ReadAltAz(double& altRadians, double& azRadians, Deadline deadline) {
    altRadians = 0.0;
    azRadians = 0.0;
    if (!Alive(deadline) || !WaitForRealValue(kHorizontal, deadline)) {
        return false;
    }
    const auto horizontal = Property(kHorizontal);
    if (!horizontal || horizontal->numbers.count("ALT") == 0 ||
        horizontal->numbers.count("AZ") == 0) {
        return false;
    }
    altRadians = DegreesToRadians(horizontal->numbers.at("ALT"));
    azRadians = DegreesToRadians(WrapDegrees360(horizontal->numbers.at("AZ")));
    return true;
}

bool IndiTelescope::Slew(double raDegrees, double decDegrees, Deadline deadline) {
    if (!std::isfinite(raDegrees) || !std::isfinite(decDegrees) || decDegrees < -90.0 ||
        decDegrees > 90.0 || !mirror_.IsServerUp()) {
        return false;
    }
    const auto coordSet = Property(kCoordSet);
    if (!coordSet) {
        return false;
    }
    // A goto stops a hand paddle move first: INDI's devices would run both.
    if (!StopMoves(deadline)) {
        return false;
    }
    atHome_ = false;
    const double raHours = RaHours(raDegrees);
    target_ = std::make_pair(raHours, decDegrees);
    const std::uint64_t since = Generation(kEquatorial);
    if (!Choose(kCoordSet, coordSet->HasElement("TRACK") ? "TRACK" : "SLEW")) {
        return false;
    }
    link_->SendNumbers(device_, kEquatorial, {{"RA", raHours}, {"DEC", decDegrees}});
    // Busy: the mount is on its way; Ok: it is there already.
    return WaitForUpdate(kEquatorial, since, deadline, [](const PropertySnapshot& snapshot) {
        return snapshot.state == PropertyState::Busy || snapshot.state == PropertyState::Ok;
    });
}

bool IndiTelescope::Sync(Deadline deadline) {
    if (!target_) {
        return false;
    }
    const auto [raHours, decDegrees] = *target_;
    return SyncOn(raHours, decDegrees, deadline);
}

bool IndiTelescope::SyncAt(double raDegrees, double decDegrees, Deadline deadline) {
    if (!std::isfinite(raDegrees) || !std::isfinite(decDegrees) || decDegrees < -90.0 ||
        decDegrees > 90.0) {
        return false;
    }
    // The goto target stays: DriverSync still means the last goto's.
    return SyncOn(RaHours(raDegrees), decDegrees, deadline);
}

bool IndiTelescope::SyncOn(double raHours, double decDegrees, Deadline deadline) {
    if (!mirror_.IsServerUp()) {
        return false;
    }
    const std::uint64_t since = Generation(kEquatorial);
    if (!Choose(kCoordSet, "SYNC")) {
        return false;
    }
    link_->SendNumbers(device_, kEquatorial, {{"RA", raHours}, {"DEC", decDegrees}});
    // The device answers a sync with the position in state Ok (taken) or
    // Alert (refused). The position it sends first may still be the old
    // one: a slow driver reads the synced one back only at its next poll.
    // Updates in state Idle are its ordinary reports of a mount that does
    // not track.
    return WaitForUpdate(kEquatorial, since, deadline, [](const PropertySnapshot& snapshot) {
        return snapshot.state == PropertyState::Ok;
    });
}

bool IndiTelescope::SetSite(double latitudeRadians, double longitudeRadians, int utcOffsetMinutes,
                            Deadline deadline) {
    const double latitude = RadiansToDegrees(latitudeRadians);
    const double longitude = RadiansToDegrees(longitudeRadians);
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0 ||
        utcOffsetMinutes < -24 * 60 || utcOffsetMinutes > 24 * 60) {
        return false;
    }
    utcOffsetMinutes_ = utcOffsetMinutes;
    const auto site = Property(kSite);
    if (!site || !mirror_.IsServerUp()) {
        return false;
    }
    // The host gives no elevation: keep the one the device has.
    auto elevation = site->numbers.find("ELEV");
    std::vector<std::pair<std::string, double>> values = {{"LAT", latitude},
                                                          {"LONG", WrapDegrees360(longitude)}};
    if (elevation != site->numbers.end()) {
        values.emplace_back("ELEV", elevation->second);
    }
    const std::uint64_t since = Generation(kSite);
    link_->SendNumbers(device_, kSite, values);
    return WaitForUpdate(kSite, since, deadline, [](const PropertySnapshot& snapshot) {
        return snapshot.state == PropertyState::Ok;
    });
}

bool IndiTelescope::SetTime(Deadline deadline) {
    if (!Has(kTime) || !mirror_.IsServerUp()) {
        return false;
    }
    const int offset =
        utcOffsetMinutes_.value_or(velno::ComputerUtcOffsetMinutes(velno::CurrentUnixSeconds()));
    const std::uint64_t since = Generation(kTime);
    link_->SendTexts(device_, kTime, {{"UTC", UtcNow()}, {"OFFSET", OffsetHours(offset)}});
    return WaitForUpdate(kTime, since, deadline, [](const PropertySnapshot& snapshot) {
        return snapshot.state == PropertyState::Ok;
    });
}

bool IndiTelescope::ReadSite(double& latitudeRadians, double& longitudeRadians,
                             int& utcOffsetMinutes, Deadline deadline) {
    if (!Alive(deadline) || !WaitForRealValue(kSite, deadline)) {
        return false;
    }
    const auto site = Property(kSite);
    if (!site || site->numbers.count("LAT") == 0 || site->numbers.count("LONG") == 0) {
        return false;
    }
    const double latitude = site->numbers.at("LAT");
    const double longitude = site->numbers.at("LONG");
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0) {
        return false;
    }
    latitudeRadians = DegreesToRadians(latitude);
    longitudeRadians = DegreesToRadians(velno::WrapDegrees180(longitude));
    utcOffsetMinutes = DeviceOffsetMinutes().value_or(
        velno::ComputerUtcOffsetMinutes(velno::CurrentUnixSeconds()));
    return true;
}

std::optional<int> IndiTelescope::DeviceOffsetMinutes() const {
    const std::optional<std::string> offset = TextOf(Property(kTime), "OFFSET");
    if (!offset) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double hours = std::strtod(offset->c_str(), &end);
    const long minutes = std::lround(hours * 60.0);
    if (end == offset->c_str() || *end != '\0' || !std::isfinite(hours) ||
        !velno::IsPlausibleUtcOffset(static_cast<int>(minutes))) {
        return std::nullopt;
    }
    return static_cast<int>(minutes);
}

bool IndiTelescope::ReadClock(double& utcSeconds, Deadline deadline) {
    if (!Alive(deadline) || !WaitForRealValue(kTime, deadline)) {
        return false;
    }
    const std::optional<std::string> utc = TextOf(Property(kTime), "UTC");
    const std::optional<double> seconds = utc ? velno::ParseIsoUtc(*utc) : std::nullopt;
    if (!seconds) {
        return false;
    }
    utcSeconds = *seconds;
    return true;
}

void IndiTelescope::Shutdown() {
    if (link_ && prepared_ && mirror_.IsServerUp()) {
        const bool parked = !settings_.parkOnClose || ParkForClose();
        if (ownsConnection_ && parked) {
            DisconnectDevice(DeadlineFor(0));
        }
    }
    link_.reset();
    prepared_ = false;
}

bool IndiTelescope::AbortMotion(Deadline deadline) {
    if (!Has(kAbort) || !mirror_.IsServerUp()) {
        return false;
    }
    // The device ends the position's and the park's Busy states before it
    // confirms the abort, so a ReportSlewing after this sees them ended.
    const std::uint64_t since = Generation(kAbort);
    return Choose(kAbort, "ABORT") &&
           WaitForUpdate(kAbort, since, deadline, [](const PropertySnapshot& snapshot) {
               return snapshot.state == PropertyState::Ok;
           });
}

bool IndiTelescope::ReportSlewing(bool& slewing, Deadline deadline) {
    slewing = false;
    if (!Alive(deadline)) {
        return false;
    }
    const auto equatorial = Property(kEquatorial);
    if (!equatorial) {
        return false;
    }
    const auto north = Property("TELESCOPE_MOTION_NS");
    const auto east = Property("TELESCOPE_MOTION_WE");
    slewing = GoingSomewhere() || (north && north->state == PropertyState::Busy) ||
              (east && east->state == PropertyState::Busy);
    return true;
}

bool IndiTelescope::StartPark(Deadline deadline) {
    const auto park = Property(kPark);
    if (!park || !park->HasElement("PARK") || !mirror_.IsServerUp()) {
        return false;
    }
    // Asking again while the mount parks would make the device stop it.
    if (park->SwitchIsOn("PARK") && park->state != PropertyState::Alert) {
        return true;
    }
    if (!StopMoves(deadline)) {
        return false;
    }
    atHome_ = false;
    const std::uint64_t since = Generation(kPark);
    return Choose(kPark, "PARK") &&
           WaitForUpdate(kPark, since, deadline, [](const PropertySnapshot& snapshot) {
               return snapshot.SwitchIsOn("PARK");
           });
}

bool IndiTelescope::Unpark(Deadline deadline) {
    const auto park = Property(kPark);
    if (!park || !park->HasElement("UNPARK") || !mirror_.IsServerUp()) {
        return false;
    }
    if (IsParking(*park)) {
        // An unpark sent now would also stop the park, but be answered
        // Alert; the abort says plainly that it worked.
        return AbortMotion(deadline);
    }
    if (!IsParked(*park)) {
        return true;
    }
    const std::uint64_t since = Generation(kPark);
    return Choose(kPark, "UNPARK") &&
           WaitForUpdate(kPark, since, deadline, [](const PropertySnapshot& snapshot) {
               return snapshot.SwitchIsOn("UNPARK") && snapshot.state != PropertyState::Busy;
           });
}

bool IndiTelescope::ReportsParked() const {
    const auto park = Property(kPark);
    return park && IsParked(*park);
}

bool IndiTelescope::ParkForClose() {
    const auto park = Property(kPark);
    if (!park || !park->HasElement("PARK")) {
        return true;  // nothing to wait for
    }
    if (park->SwitchIsOn("PARK") && park->state == PropertyState::Ok) {
        return true;
    }
    const std::uint64_t since = Generation(kPark);
    const bool parked = Choose(kPark, "PARK") && WaitForPark(since);
    if (!parked) {
        std::fprintf(stderr, "indi.drv: %s did not report itself parked; it stays connected\n",
                     device_.c_str());
    }
    return parked;
}

bool IndiTelescope::WaitForPark(std::uint64_t since) {
    enum class Outcome { Waiting, Parked, Failed };
    Outcome outcome = Outcome::Waiting;
    std::uint64_t seen = std::max(Generation(kPark), Generation(kEquatorial));
    const auto start = Clock::now();
    const Deadline last = start + kLongestPark;
    Deadline stall = DeadlineFor(0);
    Deadline nextReport = start + kParkReportInterval;
    for (;;) {
        bool progressed = false;
        mirror_.WaitUntil(std::min({stall, last, nextReport}), [&](const MirrorView& view) {
            const PropertySnapshot* park = view.Find(device_, kPark);
            const PropertySnapshot* position = view.Find(device_, kEquatorial);
            if (park != nullptr && park->generation > since) {
                if (park->state == PropertyState::Ok && park->SwitchIsOn("PARK")) {
                    outcome = Outcome::Parked;
                } else if (park->state == PropertyState::Alert) {
                    outcome = Outcome::Failed;
                }
            }
            const std::uint64_t latest =
                std::max(park ? park->generation : 0, position ? position->generation : 0);
            // The mirror may ask more than once: what was seen stays seen.
            if (latest > seen) {
                progressed = true;
                seen = latest;
            }
            return outcome != Outcome::Waiting || progressed;
        });
        if (outcome != Outcome::Waiting) {
            return outcome == Outcome::Parked;
        }
        const auto now = Clock::now();
        if (progressed) {
            stall = DeadlineFor(0);
        }
        if (now >= nextReport) {
            std::fprintf(
                stderr, "indi.drv: waiting for %s to park (%lld s)\n", device_.c_str(),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(now - start).count()));
            nextReport = now + kParkReportInterval;
        }
        if (!mirror_.IsServerUp() || now >= stall || now >= last) {
            return false;
        }
    }
}

void IndiTelescope::DisconnectDevice(Deadline deadline) {
    const std::uint64_t since = Generation(kConnection);
    if (Choose(kConnection, "DISCONNECT")) {
        WaitForUpdate(kConnection, since, deadline, [](const PropertySnapshot& snapshot) {
            return snapshot.SwitchIsOn("DISCONNECT");
        });
    }
}

bool IndiTelescope::WaitForRealValue(const std::string& property, Deadline deadline) {
    if (!ownsConnection_) {
        // The device was connected before this session: what it defined
        // its properties with is what it last read from the mount.
        return true;
    }
    return mirror_.WaitUntil(deadline, [&](const MirrorView& view) {
        return HoldsRealValue(view.Find(device_, property));
    });
}

bool IndiTelescope::Alive(Deadline deadline) {
    return link_ && link_->Ping(deadline);
}

bool IndiTelescope::Has(const std::string& property) const {
    return Property(property).has_value();
}

std::optional<PropertySnapshot> IndiTelescope::Property(const std::string& name) const {
    if (device_.empty()) {
        return std::nullopt;
    }
    return mirror_.Find(device_, name);
}

std::uint64_t IndiTelescope::Generation(const std::string& property) const {
    const auto snapshot = Property(property);
    return snapshot ? snapshot->generation : 0;
}

bool IndiTelescope::Choose(const std::string& property, const std::string& choice) {
    const auto snapshot = Property(property);
    if (!link_ || !snapshot || !snapshot->HasElement(choice)) {
        return false;
    }
    std::vector<std::pair<std::string, bool>> states;
    for (const auto& element : snapshot->texts) {
        states.emplace_back(element.first, element.first == choice);
    }
    link_->SendSwitches(device_, property, states);
    return true;
}

bool IndiTelescope::WaitForUpdate(const std::string& property, std::uint64_t since,
                                  Deadline deadline,
                                  const std::function<bool(const PropertySnapshot&)>& settled) {
    bool alert = false;
    const bool done = mirror_.WaitUntil(deadline, [&](const MirrorView& view) {
        const PropertySnapshot* snapshot = view.Find(device_, property);
        if (snapshot == nullptr || snapshot->generation <= since) {
            return false;
        }
        alert = snapshot->state == PropertyState::Alert;
        return alert || settled(*snapshot);
    });
    return done && !alert;
}

}  // namespace velno::indi
