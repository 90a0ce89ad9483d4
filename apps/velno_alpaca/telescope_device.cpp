// The Telescope interface's members, each answered from the library or
// refused with the Alpaca error that fits.
#include "telescope_device.h"

#include <cmath>
#include <thread>

#include "base/angles.h"
#include "base/civil_time.h"
#include "sky_clock.h"
#include "sun_guard.h"
#include "system.h"
#include "velno/telescope.h"

namespace velno_alpaca {
namespace {

using velno::DegreesToRadians;
using velno::HoursToDegrees;
using velno::RadiansToDegrees;
// The profile section for the site. SetSite and the siteelevation handler write the entries that
// the constructor reads at the next start.
constexpr const char* kSiteSection = "Alpaca";
// ASCOM's EquatorialCoordinateType: equTopocentric, coordinates of date.
constexpr int kEquinoxOfDate = 1;
constexpr int kInterfaceVersion = 4;
// ASCOM's DriveRates: driveSidereal.
constexpr int kDriveSidereal = 0;
// A sync on the last goto's target counts within an arcminute of it.
constexpr double kSameTargetDegrees = 1.0 / 60.0;
constexpr auto kSlewPoll = std::chrono::milliseconds(200);

// Right ascension in hours within [0, 24).
double Hours(double radians) {
    return velno::Wrap(velno::RadiansToHours(radians), 24.0);
}

[[noreturn]] void NotImplemented(const std::string& what) {
    throw DeviceError{kNotImplemented, what + " is not implemented by this telescope."};
}

std::string Join(const std::string& first, const std::string& second) {
    if (second.empty()) {
        return first;
    }
    return first + " " + second;
}

// The angle between two positions, in degrees.
double Separation(double ra1Hours, double dec1, double ra2Hours, double dec2) {
    return velno::SeparationDegrees(HoursToDegrees(ra1Hours), dec1, HoursToDegrees(ra2Hours), dec2);
}

std::optional<double> ReadSiteValue(ServerHost& host, const std::string& entry) {
    const std::string text = host.GetProfileString(kSiteSection, entry, "");
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a finite number. "45.5N" or "nan" counts as not set, the same as a
    // missing entry, so a bad profile value does not stop the server from starting.
    if (*end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The interface's three axes: primary, secondary, tertiary.
void CheckAxis(long long axis) {
    if (axis < 0 || axis > 2) {
        throw DeviceError{kInvalidValue, "Axis " + std::to_string(axis) + " is not 0, 1 or 2."};
    }
}

std::string NumberText(double value) {
    char text[40];
    // Nine significant digits, so 51.4778123456 is written as 51.4778123. The same text goes into
    // error messages and the profile, where ReadSiteValue reads it back.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

TelescopeDevice::TelescopeDevice(velno::programs::LibraryWorker& worker, ServerHost& host,
                                 DeviceOptions options)
    : worker_(worker), host_(host), options_(std::move(options)) {
    // These reads take no lock, since no other thread can know of the object yet. An entry that is
    // absent or unusable leaves its value empty, which StoredValue later reports as not set.
    latitude_ = ReadSiteValue(host_, "SiteLatitude");
    longitude_ = ReadSiteValue(host_, "SiteLongitude");
    elevation_ = ReadSiteValue(host_, "SiteElevation");
    driverFile_ = host_.GetProfileString("Telescope", "Driver", "lx200.drv");
    // The handler tables are filled here and only read afterwards, which is why Knows and Answer
    // use them without a lock. A member registered later would need one.
    AddMembers();
}

// ---- plumbing ---------------------------------------------------------------

// A request thread's leave to wait long. The requests beyond the limit are
// refused at once, so that a stop or a read never queues behind them for a
// free request thread.
class TelescopeDevice::LongWait {
  public:
    explicit LongWait(TelescopeDevice& device) : device_(device) {
        std::lock_guard<std::mutex> lock(device_.mutex_);
        // Refuses before counting. The destructor does not run for an object whose constructor
        // threw, so counting first would lose a place for good. With a limit of 2, the third
        // waiting request is refused.
        if (device_.longWaits_ >= device_.options_.longWaits) {
            throw DeviceError{kInvalidOperation,
                              "Too many requests are waiting for the telescope already; use the "
                              "asynchronous form (slewtocoordinatesasync, connect) and poll."};
        }
        ++device_.longWaits_;
    }
    ~LongWait() {
        // Takes mutex_ itself, so a LongWait must not be destroyed while its owner holds that
        // mutex.
        std::lock_guard<std::mutex> lock(device_.mutex_);
        --device_.longWaits_;
    }
    LongWait(const LongWait&) = delete;
    LongWait& operator=(const LongWait&) = delete;

  private:
    TelescopeDevice& device_;
};

void TelescopeDevice::Get(const std::string& member, Handler handler) {
    // Assignment, so registering a member twice for one method keeps the later handler.
    getters_[member] = std::move(handler);
}

void TelescopeDevice::Put(const std::string& member, Handler handler) {
    putters_[member] = std::move(handler);
}

bool TelescopeDevice::Knows(Method method, const std::string& member) const {
    // The two methods have separate tables: "tracking" can be read, for example, while its PUT is
    // refused by a different handler.
    const auto& table = method == Method::Get ? getters_ : putters_;
    return table.count(member) != 0;
}

void TelescopeDevice::Answer(Method method, const std::string& member, const Parameters& parameters,
                             Envelope& envelope) {
    const auto& table = method == Method::Get ? getters_ : putters_;
    try {
        // The at() throws out_of_range for an unknown member, so Knows has to be asked first. Only
        // a DeviceError becomes an error in the envelope; other exceptions pass to the caller.
        // What a PUT handler returns is dropped.
        Json value = table.at(member)(parameters);
        if (method == Method::Get) {
            envelope.SetValue(std::move(value));
        }
    } catch (const DeviceError& error) {
        envelope.SetError(error.number, error.message);
    }
}

template <class Result>
Result TelescopeDevice::OnWorker(std::function<Result(CTelescope&)> call,
                                 std::chrono::milliseconds wait) {
    // An empty result means that the wait ran out. The caller then gets an error, and must not
    // read from it that the mount did nothing, as the message itself hints.
    std::optional<Result> result = worker_.Call<Result>(std::move(call), wait);
    if (!result) {
        throw DeviceError{kUnspecifiedError,
                          "The telescope did not answer within " +
                              std::to_string(wait.count() / 1000) +
                              " s (an earlier request may still be under way); try again."};
    }
    return *result;
}

// One library call: 1 is success; anything else becomes an error carrying
// the library's messages.
int TelescopeDevice::Call(const std::string& what, std::function<int(CTelescope&)> call) {
    struct Outcome {
        int result;
        std::string messages;
    };
    ServerHost& host = host_;
    const Outcome outcome = OnWorker<Outcome>(
        [&host, call](CTelescope& telescope) {
            // The first call throws away messages left by earlier work, the second collects those
            // of this call. Both run in the same job as the library call, so no other job on the
            // worker can mix its messages in.
            host.TakeMessages();
            const int result = call(telescope);
            return Outcome{result, host.TakeMessages()};
        },
        options_.callWait);
    // Throws for anything but 1, so code after a Call runs only once the library has reported
    // success. The callers rely on this when they update parking_, the target or the site.
    if (outcome.result != 1) {
        throw DeviceError{kUnspecifiedError, Join(what, outcome.messages)};
    }
    return outcome.result;
}

Capabilities TelescopeDevice::Caps() const {
    // Hands out a copy, so a caller works with one consistent set of flags without holding the
    // lock, even if a session opens in the meantime.
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_;
}

bool TelescopeDevice::Connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

bool TelescopeDevice::Idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A connect or disconnect under way counts as not idle, even though connected_ has not changed
    // yet.
    return !connected_ && !settling_;
}

std::string TelescopeDevice::Name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return "velno: " + driverFile_;
}

void TelescopeDevice::RequireConnected() const {
    // Connected() takes mutex_ and lets it go again, so this must not be called with the mutex
    // held. It describes the moment of asking: the session may close before the library call that
    // follows.
    if (!Connected()) {
        throw DeviceError{kNotConnected, "The telescope is not connected."};
    }
}

void TelescopeDevice::RequireUnparked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A mount on its way to park counts as parked, so a goto or sync cannot interrupt the park.
    // AbortSlew makes its own, narrower check for that reason.
    if (atPark_ || parking_) {
        throw DeviceError{kParked, "The telescope is parked; unpark it first."};
    }
}

void TelescopeDevice::CheckCoordinates(double raHours, double decDegrees) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. 0 h is accepted and 24 h is not, while both poles are valid declinations.
    if (!(raHours >= 0 && raHours < 24)) {
        throw DeviceError{kInvalidValue,
                          "Right ascension " + NumberText(raHours) + " h is outside 0 to 24 h."};
    }
    if (!(decDegrees >= -90 && decDegrees <= 90)) {
        throw DeviceError{kInvalidValue, "Declination " + NumberText(decDegrees) +
                                             " degrees is outside -90 to +90 degrees."};
    }
}

// ---- the member table -------------------------------------------------------

void TelescopeDevice::AddMembers() {
    AddCommonMembers();
    AddPositionMembers();
    AddMotionMembers();
    AddSiteMembers();
    AddRequiredMembers();
    AddUnimplemented();
}

void TelescopeDevice::AddCommonMembers() {
    Get("connected", [this](const Parameters&) { return Json(Connected()); });
    Put("connected", [this](const Parameters& p) {
        return p.Boolean("Connected") ? Connect(true) : Disconnect();
    });
    Get("connecting", [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag settling_ also covers a close under way; wanted_ tells the two apart, so a
        // disconnect does not read as connecting.
        return Json(settling_ && wanted_ && !connected_);
    });
    Put("connect", [this](const Parameters&) { return Connect(false); });
    Put("disconnect", [this](const Parameters&) { return Disconnect(); });
    Get("name", [this](const Parameters&) { return Json(Name()); });
    Get("description", [this](const Parameters&) {
        // Reads the profile at each request, so it names a newly chosen driver at once, while
        // Name() keeps the one from the last opening.
        return Json("A telescope served by velno-alpaca through the velno driver " +
                    host_.GetProfileString("Telescope", "Driver", "lx200.drv"));
    });
    Get("driverinfo", [this](const Parameters&) {
        return Json("velno-alpaca " + options_.version +
                    ": an Alpaca server for the velno telescope library's drivers");
    });
    Get("driverversion", [this](const Parameters&) { return Json(options_.version); });
    Get("interfaceversion", [](const Parameters&) { return Json(kInterfaceVersion); });
    Get("supportedactions", [](const Parameters&) { return Json::array(); });
    Get("devicestate", [this](const Parameters&) { return DeviceState(); });
    Put("action", [](const Parameters& p) -> Json {
        p.Text("Action");
        p.Text("Parameters");
        throw DeviceError{kActionNotImplemented, "This telescope supports no actions."};
    });
    for (const char* command : {"commandblind", "commandbool", "commandstring"}) {
        Put(command, [](const Parameters& p) -> Json {
            p.Text("Command");
            NotImplemented("Sending raw commands");
        });
    }
}

void TelescopeDevice::AddPositionMembers() {
    // Both members read the full position and drop one half, so two requests in a row may describe
    // slightly different moments. DeviceState reads the pair once.
    Get("rightascension", [this](const Parameters&) { return Json(ReadRaDec().first); });
    Get("declination", [this](const Parameters&) { return Json(ReadRaDec().second); });
    Get("altitude", [this](const Parameters&) { return Json(ReadAltAz().first); });
    Get("azimuth", [this](const Parameters&) { return Json(ReadAltAz().second); });
    Get("equatorialsystem", [this](const Parameters&) {
        RequireConnected();
        return Json(kEquinoxOfDate);
    });
    Get("utcdate", [this](const Parameters&) {
        RequireConnected();
        return Json(UtcText(std::chrono::system_clock::now()));
    });
    Put("utcdate", [this](const Parameters& p) { return SetUtcDate(p.Text("UTCDate")); });
    Get("siderealtime", [this](const Parameters&) {
        RequireConnected();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!longitude_) {
            throw DeviceError{kValueNotSet,
                              "Sidereal time needs the site's longitude: set sitelongitude."};
        }
        return Json(LocalSiderealHours(*longitude_, std::chrono::system_clock::now()));
    });
}

void TelescopeDevice::AddMotionMembers() {
    // Builds a handler from a pointer to a flag. The flag is looked up at each request and not
    // when the table is built, because OpenSession replaces caps_ with each session.
    const auto caps = [this](bool Capabilities::*flag) {
        return [this, flag](const Parameters&) {
            RequireConnected();
            return Json(Caps().*flag);
        };
    };
    Get("canslew", caps(&Capabilities::slew));
    Get("canslewasync", caps(&Capabilities::slew));
    Get("cansync", [this](const Parameters&) {
        RequireConnected();
        const Capabilities caps = Caps();
        // Either kind of sync is enough: SyncTo uses the one on coordinates where there is one and
        // otherwise falls back to the last goto's target.
        return Json(caps.sync || caps.syncOnCoordinates);
    });
    Get("canpark", caps(&Capabilities::park));
    Get("canunpark", caps(&Capabilities::unpark));
    for (const char* never :
         {"canfindhome", "canpulseguide", "cansetdeclinationrate", "cansetguiderates", "cansetpark",
          "cansetpierside", "cansetrightascensionrate", "cansettracking", "canslewaltaz",
          "canslewaltazasync", "cansyncaltaz"}) {
        // The answer is fixed, but a session is still required, as with the other capability
        // members.
        Get(never, [this](const Parameters&) {
            RequireConnected();
            return Json(false);
        });
    }
    Get("canmoveaxis", [this](const Parameters& p) {
        const long long axis = p.Integer("Axis");
        RequireConnected();
        CheckAxis(axis);
        return Json(false);
    });

    const auto target = [this](std::optional<double> TelescopeDevice::*field, const char* what) {
        return StoredValue(field, std::string("The target's ") + what);
    };
    Get("targetrightascension", target(&TelescopeDevice::targetRaHours_, "right ascension"));
    Get("targetdeclination", target(&TelescopeDevice::targetDecDegrees_, "declination"));
    Put("targetrightascension", [this](const Parameters& p) {
        const double ra = p.Number("TargetRightAscension");
        RequireConnected();
        // The 0 stands in for the other coordinate and is valid, so only the one given is tested.
        CheckCoordinates(ra, 0);
        std::lock_guard<std::mutex> lock(mutex_);
        // Only remembered here. Nothing goes to the mount until slewtotarget or synctotarget uses
        // it.
        targetRaHours_ = ra;
        return Json();
    });
    Put("targetdeclination", [this](const Parameters& p) {
        const double dec = p.Number("TargetDeclination");
        RequireConnected();
        CheckCoordinates(0, dec);
        std::lock_guard<std::mutex> lock(mutex_);
        targetDecDegrees_ = dec;
        return Json();
    });

    const auto slewTo = [this](bool wait) {
        return [this, wait](const Parameters& p) {
            return SlewTo(p.Number("RightAscension"), p.Number("Declination"), wait);
        };
    };
    Put("slewtocoordinatesasync", slewTo(false));
    Put("slewtocoordinates", slewTo(true));
    const auto slewToTarget = [this](bool wait) {
        return [this, wait](const Parameters&) {
            RequireConnected();
            std::optional<double> ra, dec;
            {
                // Copied under the lock and used after it is released, since SlewTo takes mutex_
                // itself and may wait for minutes of mount movement.
                std::lock_guard<std::mutex> lock(mutex_);
                ra = targetRaHours_;
                dec = targetDecDegrees_;
            }
            if (!ra || !dec) {
                throw DeviceError{kInvalidOperation, "Set the target's coordinates first."};
            }
            return SlewTo(*ra, *dec, wait);
        };
    };
    Put("slewtotargetasync", slewToTarget(false));
    Put("slewtotarget", slewToTarget(true));
    Put("synctocoordinates", [this](const Parameters& p) {
        return SyncTo(p.Number("RightAscension"), p.Number("Declination"));
    });
    Put("synctotarget", [this](const Parameters&) {
        RequireConnected();
        std::optional<double> ra, dec;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ra = targetRaHours_;
            dec = targetDecDegrees_;
        }
        if (!ra || !dec) {
            throw DeviceError{kInvalidOperation, "Set the target's coordinates first."};
        }
        return SyncTo(*ra, *dec);
    });

    Get("slewing", [this](const Parameters&) {
        RequireConnected();
        const std::optional<bool> slewing = ReadSlewing();
        // An empty answer means that the driver cannot report movement. It is refused and not
        // passed off as standing still, which a polling client would take for arrival.
        if (!slewing) {
            NotImplemented("Reporting a slew in progress");
        }
        return Json(*slewing);
    });
    Put("abortslew", [this](const Parameters&) { return AbortSlew(); });
    Put("park", [this](const Parameters&) { return Park(); });
    Put("unpark", [this](const Parameters&) { return Unpark(); });
    Get("atpark", [this](const Parameters&) {
        RequireConnected();
        return Json(AtPark());
    });
    // The shipped drivers track while unparked and stop tracking at park;
    // the library has no other word on tracking.
    Get("tracking", [this](const Parameters&) {
        RequireConnected();
        return Json(!AtPark());
    });
}

TelescopeDevice::Handler TelescopeDevice::StoredValue(std::optional<double> TelescopeDevice::*field,
                                                      std::string name) {
    // The handler keeps a pointer to the field and not its value, so it answers with whatever is
    // stored at the time of the request.
    return [this, field, name](const Parameters&) {
        RequireConnected();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!(this->*field)) {
            throw DeviceError{kValueNotSet, name + " has not been set."};
        }
        return Json(*(this->*field));
    };
}

// Members the interface requires whatever the mount can do, each with the
// answer the interface gives for what the library lacks: no axis motion (an
// empty list of rates), no offset tracking (rates of 0), no homing (never at
// home). The drivers track at the sidereal rate, which the interface names
// as the default to report where the mount cannot be asked.
void TelescopeDevice::AddRequiredMembers() {
    Get("axisrates", [this](const Parameters& p) {
        const long long axis = p.Integer("Axis");
        RequireConnected();
        CheckAxis(axis);
        return Json::array();
    });
    for (const char* rate : {"declinationrate", "rightascensionrate"}) {
        Get(rate, [this](const Parameters&) {
            RequireConnected();
            return Json(0.0);
        });
    }
    Get("athome", [this](const Parameters&) {
        RequireConnected();
        return Json(false);
    });
    Get("trackingrate", [this](const Parameters&) {
        RequireConnected();
        return Json(kDriveSidereal);
    });
    Get("trackingrates", [this](const Parameters&) {
        RequireConnected();
        return Json::array({kDriveSidereal});
    });
}

void TelescopeDevice::AddSiteMembers() {
    const auto site = [this](std::optional<double> TelescopeDevice::*field, const char* what) {
        return StoredValue(field, std::string("The site's ") + what);
    };
    Get("sitelatitude", site(&TelescopeDevice::latitude_, "latitude"));
    Get("sitelongitude", site(&TelescopeDevice::longitude_, "longitude"));
    Get("siteelevation", [this](const Parameters&) {
        RequireConnected();
        std::lock_guard<std::mutex> lock(mutex_);
        // Unlike latitude and longitude, a missing elevation is answered as 0 and not as an error.
        return Json(elevation_.value_or(0.0));
    });
    Put("sitelatitude", [this](const Parameters& p) {
        const double latitude = p.Number("SiteLatitude");
        RequireConnected();
        if (!(latitude >= -90 && latitude <= 90)) {
            throw DeviceError{kInvalidValue, "Latitude " + NumberText(latitude) +
                                                 " is outside -90 to +90 degrees."};
        }
        // Clients set one coordinate at a time. SetSite completes the pair with the one already
        // stored.
        return SetSite(latitude, std::nullopt);
    });
    Put("sitelongitude", [this](const Parameters& p) {
        const double longitude = p.Number("SiteLongitude");
        RequireConnected();
        if (!(longitude >= -180 && longitude <= 180)) {
            throw DeviceError{kInvalidValue, "Longitude " + NumberText(longitude) +
                                                 " is outside -180 to +180 degrees."};
        }
        return SetSite(std::nullopt, longitude);
    });
    Put("siteelevation", [this](const Parameters& p) {
        const double elevation = p.Number("SiteElevation");
        RequireConnected();
        if (!(elevation >= -300 && elevation <= 10000)) {
            throw DeviceError{kInvalidValue, "Elevation " + NumberText(elevation) +
                                                 " m is outside -300 to 10000 m."};
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The elevation is not sent to the mount, as UpdatePosition takes only latitude, longitude
        // and offset. The lock is held through the profile write, so two requests cannot leave the
        // memory and the profile with different values.
        elevation_ = elevation;
        host_.WriteProfileString(kSiteSection, "SiteElevation", NumberText(elevation));
        return Json();
    });
}

// Members the library has nothing for. Parameters are still read first, so a
// malformed request is told so.
void TelescopeDevice::AddUnimplemented() {
    const auto none = [](const char* what) {
        // Captures just the pointer, which is enough because the names come from string literals
        // that last as long as the program.
        return [what](const Parameters&) -> Json { NotImplemented(what); };
    };
    for (const char* member :
         {"alignmentmode", "aperturearea", "aperturediameter", "doesrefraction", "focallength",
          "guideratedeclination", "guideraterightascension", "ispulseguiding", "sideofpier",
          "slewsettletime"}) {
        Get(member, none(member));
    }
    for (const char* member :
         {"declinationrate", "doesrefraction", "guideratedeclination", "guideraterightascension",
          "rightascensionrate", "sideofpier", "slewsettletime", "trackingrate", "tracking",
          "findhome", "setpark", "moveaxis", "pulseguide", "slewtoaltaz", "slewtoaltazasync",
          "synctoaltaz"}) {
        // Several of these can be read but not set: tracking, trackingrate and the two offset
        // rates have working getters.
        Put(member, none(member));
    }
    Get("destinationsideofpier", [](const Parameters& p) -> Json {
        p.Number("RightAscension");
        p.Number("Declination");
        NotImplemented("destinationsideofpier");
    });
}

// ---- connection -------------------------------------------------------------

void TelescopeDevice::OpenSession(CTelescope& telescope) {
    // Clears what earlier work left, so that a failure below reports only the messages of this
    // opening.
    host_.TakeMessages();
    telescope.LoadDefaults();
    // Comes after LoadDefaults, so that a port given for this run has the last word over the saved
    // one.
    if (options_.port > 0) {
        telescope.SetCommPort(static_cast<short>(options_.port));
    }
    const std::string driver = host_.GetProfileString("Telescope", "Driver", "lx200.drv");
    // Makes the same choice of port once more to name the mount, as in "lx200.drv on port 3". The
    // name is compared with parkedMount_ below to tell whether this is the mount of the session
    // before.
    const int port =
        options_.port > 0 ? options_.port : host_.GetProfileInt("Telescope", "Port", 1);
    const std::string mount = driver + " on port " + std::to_string(port);
    const bool opened = telescope.OpenCommSession() == 1;
    Capabilities caps;
    std::optional<velno::programs::MountSite> mountSite;
    if (opened) {
        // Asked once per session, while this job has the library to itself. Handlers then consult
        // the copy in caps_ and need no turn on the worker to refuse a request.
        caps.slew = telescope.CanSlew() != 0;
        caps.sync = telescope.CanSync() != 0;
        caps.setPosition = telescope.CanSetPos() != 0;
        caps.setTime = telescope.CanSetTime() != 0;
        caps.readRaDec = telescope.CanGetRADec() != 0;
        caps.readAltAz = telescope.CanGetAltAz() != 0;
        caps.abort = telescope.CanAbortSlew() != 0;
        caps.reportSlewing = telescope.CanReportSlewing() != 0;
        caps.park = telescope.CanPark() != 0;
        caps.unpark = telescope.CanUnpark() != 0;
        caps.syncOnCoordinates = telescope.CanSyncToRADec() != 0;
        // The server's clock is this computer's; the mount's is set from it
        // (a mount that refuses keeps its own, and the session stays open).
        if (caps.setTime) {
            telescope.UpdateTime();
        }
        mountSite = velno::programs::SiteFromMount(telescope);
    }
    const std::string failure = opened ? "" : host_.TakeMessages();
    // The library calls are finished before the lock is taken, so requests that only read state
    // are not held up while a port opens. Changing all the fields in one locked step keeps a
    // request from seeing connected_ with the flags of an earlier session.
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = opened;
    openFailure_ = failure;
    caps_ = caps;
    // A mount parked stays parked while the session is closed; only one
    // the server can unpark is held to it, though: a mount without an
    // unpark (lx200.drv) leaves its park only by a power cycle the server
    // cannot see, and a reconnect is how a user goes on after one.
    if (mount != parkedMount_ || !caps.unpark) {
        atPark_ = false;
    }
    parkedMount_ = mount;
    parking_ = false;
    LearnSite(mountSite);
    // The goto and target belong to the session that ended. Kept, lastGoto_ would let
    // SyncOnLastGotoTarget pass a sync on a target this session was not sent to.
    lastGoto_.reset();
    targetRaHours_.reset();
    targetDecDegrees_.reset();
    driverFile_ = driver;
}

// Under mutex_, as a session opens: the mount's site where it told one,
// else the one a client set, else a simulator's.
void TelescopeDevice::LearnSite(const std::optional<velno::programs::MountSite>& mountSite) {
    if (mountSite) {
        latitude_ = mountSite->site.latitudeDegrees;
        longitude_ = mountSite->site.longitudeDegrees;
    } else if (options_.simulator && !latitude_ && !longitude_) {
        latitude_ = velno::programs::kSimulatorSite.latitudeDegrees;
        longitude_ = velno::programs::kSimulatorSite.longitudeDegrees;
    }
}

void TelescopeDevice::CloseSession(CTelescope& telescope) {
    // The library call comes first and without the lock; the state is changed only when the
    // session has been closed.
    telescope.CloseCommSession();
    std::lock_guard<std::mutex> lock(mutex_);
    EndSlewWaits("the telescope was disconnected");
    connected_ = false;
    // A parked mount stays parked (atPark_ is kept for the next session); a
    // park under way is not known to have ended.
    parking_ = false;
}

// Under mutex_: records the state wanted, and posts the job that reaches it
// unless one is under way (it reads wanted_ again before it ends).
void TelescopeDevice::Want(bool connected) {
    wanted_ = connected;
    // A new attempt starts without the old failure, so Connect cannot report the reason of an
    // earlier one.
    if (connected) {
        openFailure_.clear();
    }
    // Setting settling_ before posting keeps a second request from posting a second job. When a
    // job is already running, changing wanted_ is enough, and when the state is already as wanted
    // there is nothing to do.
    if (!settling_ && wanted_ != connected_) {
        settling_ = true;
        worker_.Post([this](CTelescope& telescope) { Settle(telescope); });
    }
}

// On the worker: opens or closes the session until it is as last asked. An
// open that fails is not tried again until the next connect.
void TelescopeDevice::Settle(CTelescope& telescope) {
    std::unique_lock<std::mutex> lock(mutex_);
    // If a disconnect arrives while the session opens, connected_ becomes true with wanted_ false,
    // and the next round closes it again. A request is thus honoured without a second job.
    while (wanted_ != connected_) {
        const bool open = wanted_;
        // OpenSession and CloseSession lock mutex_ themselves, so holding it here would deadlock.
        // Letting go also allows requests to change wanted_ while the library works.
        lock.unlock();
        if (open) {
            OpenSession(telescope);
        } else {
            CloseSession(telescope);
        }
        lock.lock();
        // Without this a failed open would leave wanted_ true and the loop would try for ever. A
        // connect that was asked for during the attempt shares its failure.
        if (open && !connected_) {
            wanted_ = false;
        }
    }
    settling_ = false;
    // Sent under the same lock as the change of settling_, so a waiter in Connect or Disconnect
    // cannot check the old value and then miss the signal.
    settled_.notify_all();
}

// PUT connected=true waits for the session; the interface's asynchronous
// connect returns at once, and connecting answers true until it is open (or
// has failed to open).
Json TelescopeDevice::Connect(bool wait) {
    // Declared before the lock so that it is destroyed after it: the destructor of LongWait takes
    // mutex_, which must be free by then. Swapping the two declarations would deadlock on return.
    std::optional<LongWait> turn;
    if (wait) {
        turn.emplace(*this);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    Want(true);
    if (!wait) {
        return Json();
    }
    const bool settled =
        settled_.wait_for(lock, options_.connectWait, [this] { return !settling_ || stopping_; });
    // Both flags are needed: a session that is open but about to be closed for another request is
    // not a successful connect.
    if (connected_ && wanted_) {
        return Json();
    }
    // The wait also ends when the server stops, in which case settled is true while settling_
    // still is, hence the second test. Running out of time cancels nothing, since the job on the
    // worker carries on.
    if (!settled || settling_) {
        throw DeviceError{kUnspecifiedError,
                          "The session has not opened within " +
                              std::to_string(options_.connectWait.count() / 1000) +
                              " s; connecting goes on."};
    }
    if (openFailure_.empty()) {
        throw DeviceError{kUnspecifiedError, "The session did not open: a disconnect came first."};
    }
    throw DeviceError{kUnspecifiedError, Join("The session did not open.", openFailure_)};
}

// Answers once the session is closed (after a connect under way has ended).
Json TelescopeDevice::Disconnect() {
    // Closing can wait behind other library work, so it needs a place among the long waits too. As
    // in Connect, it must be declared before the lock.
    LongWait turn(*this);
    std::unique_lock<std::mutex> lock(mutex_);
    Want(false);
    const bool settled =
        settled_.wait_for(lock, options_.connectWait, [this] { return !settling_ || stopping_; });
    if (!settled || settling_) {
        throw DeviceError{kUnspecifiedError,
                          "The session has not closed yet: the telescope is busy; try again."};
    }
    return Json();
}

void TelescopeDevice::CloseForExit(CTelescope& telescope, std::ostream& log) {
    // Without an open session nothing is sent, closed or logged.
    if (!telescope.IsConnected()) {
        return;
    }
    int slewing = 0;
    // A driver that can report movement is asked. One that cannot is taken to be moving whenever
    // it is able to stop, so an unneeded stop may be sent to a mount at rest.
    const bool moving = telescope.CanReportSlewing() ? telescope.IsSlewing(slewing) == 1 && slewing
                                                     : telescope.CanAbortSlew() != 0;
    if (moving && telescope.CanAbortSlew()) {
        log << "velno-alpaca: stopping the mount before closing the session\n" << std::flush;
        // A refused stop is only logged, and the session is closed all the same, so an unwilling
        // mount cannot keep the server from ending.
        if (telescope.AbortSlew() != 1) {
            log << "velno-alpaca: the mount did not take the stop\n";
        }
    }
    telescope.CloseCommSession();
    log << "velno-alpaca: session closed\n" << std::flush;
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
}

void TelescopeDevice::StopWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Connect and Disconnect wake at once through the signal. A synchronous slew is not waiting on
    // it and sees the flag at its next poll.
    stopping_ = true;
    settled_.notify_all();
}

// ---- reads ------------------------------------------------------------------

std::pair<double, double> TelescopeDevice::ReadRaDec() {
    RequireConnected();
    if (!Caps().readRaDec) {
        NotImplemented("Reading right ascension and declination");
    }
    // The closure owns a share of the pair. Should the library answer after OnWorker has given up
    // waiting, it writes to memory that still exists, which a captured local would not be.
    auto position = std::make_shared<std::pair<double, double>>();
    Call("The telescope did not report its position.", [position](CTelescope& telescope) {
        return telescope.GetRADec(position->first, position->second);
    });
    // The library answers in radians; clients get right ascension in hours and declination in
    // degrees.
    return {Hours(position->first), RadiansToDegrees(position->second)};
}

std::pair<double, double> TelescopeDevice::ReadAltAz() {
    RequireConnected();
    if (!Caps().readAltAz) {
        NotImplemented("Reading altitude and azimuth");
    }
    auto position = std::make_shared<std::pair<double, double>>();
    Call("The telescope did not report its altitude and azimuth.",
         [position](CTelescope& telescope) {
             return telescope.GetAltAz(position->first, position->second);
         });
    // The added turn makes a negative azimuth positive before the remainder is taken: -10 becomes
    // 350, and 370 becomes 10.
    const double azimuth = std::fmod(RadiansToDegrees(position->second) + 360.0, 360.0);
    return {RadiansToDegrees(position->first), azimuth};
}

// Nothing when the driver cannot tell.
std::optional<bool> TelescopeDevice::ReadSlewing() {
    if (!Caps().reportSlewing) {
        return std::nullopt;
    }
    auto slewing = std::make_shared<int>(0);
    Call("The telescope did not say whether it is moving.",
         [slewing](CTelescope& telescope) { return telescope.IsSlewing(*slewing); });
    std::lock_guard<std::mutex> lock(mutex_);
    // This is where a park ends: the first report of no movement after the command turns parking_
    // into atPark_. It happens only when something asks, either a client reading slewing or
    // AtPark().
    if (parking_ && *slewing == 0) {
        parking_ = false;
        atPark_ = true;
    }
    return *slewing != 0;
}

// ---- motion -----------------------------------------------------------------

Json TelescopeDevice::SlewTo(double raHours, double decDegrees, bool wait) {
    RequireConnected();
    if (!Caps().slew) {
        NotImplemented("Slewing");
    }
    // The checks from here on all come before anything is sent, so a refused request leaves the
    // mount, the stored target and any slew under way untouched.
    RequireUnparked();
    CheckCoordinates(raHours, decDegrees);
    RefuseNearTheSun(raHours, decDegrees);
    // Taken after the checks, so an invalid request does not use up one of the limited places, and
    // before the goto, so that a request with no place left does not start a movement it cannot
    // wait for.
    std::optional<LongWait> turn;
    if (wait) {
        turn.emplace(*this);
    }
    struct Outcome {
        int result;
        std::string messages;
        unsigned slew;
    };
    const Outcome outcome = OnWorker<Outcome>(
        [this, raHours, decDegrees](CTelescope& telescope) {
            host_.TakeMessages();
            const int result = telescope.SlewToRADec(DegreesToRadians(HoursToDegrees(raHours)),
                                                     DegreesToRadians(decDegrees));
            // The slew number is raised and read in the same job as the goto, so the number
            // returned belongs to this slew. If slew_ was 4, this goto makes it 5 and its waiter
            // holds 5; a later goto, park or stop makes it 6 and ends that wait.
            std::lock_guard<std::mutex> lock(mutex_);
            if (result == 1) {
                EndSlewWaits("another goto replaced its target");
            }
            return Outcome{result, host_.TakeMessages(), slew_};
        },
        options_.callWait);
    if (outcome.result == -1) {
        throw DeviceError{kInvalidValue,
                          Join("The mount refused the target as unreachable (below the horizon "
                               "or beyond its limits).",
                               outcome.messages)};
    }
    if (outcome.result != 1) {
        throw DeviceError{kUnspecifiedError,
                          Join("The telescope did not take the goto.", outcome.messages)};
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded only after the mount took the goto, so lastGoto_ is a place it was really sent
        // to, which SyncOnLastGotoTarget depends on.
        targetRaHours_ = raHours;
        targetDecDegrees_ = decDegrees;
        lastGoto_ = std::make_pair(raHours, decDegrees);
    }
    if (wait) {
        WaitForSlewEnd(outcome.slew);
    }
    return Json();
}

// Before any slew starts; a sync moves nothing and is not checked.
void TelescopeDevice::RefuseNearTheSun(double raHours, double decDegrees) {
    const velno::apps::SunCheck check =
        velno::apps::CheckSunDistanceNow(raHours, decDegrees, options_.solarFilter);
    const std::string text =
        velno::apps::SunCheckText(check, "start velno-alpaca with --yes-i-have-a-solar-filter");
    if (check.Refused()) {
        throw DeviceError{kInvalidOperation, "The slew was " + text};
    }
    // An allowed slew can still come with a remark. The goto job empties the kept messages before
    // it starts, so the remark is not mixed into that goto's errors.
    if (!text.empty()) {
        host_.ShowMessage(text, velno::MessageIcon::Information);
    }
}

// Under mutex_, on the worker: what the mount was last told has ended the
// slew under way, whose synchronous waits end with `why`.
void TelescopeDevice::EndSlewWaits(const std::string& why) {
    slewEnd_ = why;
    // A waiting slew compares this counter with its own number, so raising it ends the wait
    // without having to know who waits.
    ++slew_;
}

// The synchronous slews: the request waits, the library does not; other
// requests are served between the polls. A slew that something stopped or
// redirected before the mount arrived is an error: the interface's
// OperationCancelled, which it names for an operation ended before it
// completed.
void TelescopeDevice::WaitForSlewEnd(unsigned slew) {
    if (!Caps().reportSlewing) {
        throw DeviceError{kUnspecifiedError,
                          "The goto was taken, but this driver cannot report when the mount "
                          "arrives; use slewtocoordinatesasync."};
    }
    // The steady clock is used so that a correction of the computer's time neither shortens nor
    // stretches the wait.
    const auto end = std::chrono::steady_clock::now() + options_.slewWait;
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                throw DeviceError{kUnspecifiedError, "The server is stopping."};
            }
        }
        // Called without the lock, which ReadSlewing takes itself. Each poll is a short job of its
        // own, so a stop from another request can get in between.
        const std::optional<bool> slewing = ReadSlewing();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Must be tested before arrival: a mount halted by abortslew also reports no movement.
            // The stop raises slew_ within its own job on the worker, so a reading made after the
            // stop finds the number already changed.
            if (slew_ != slew) {
                throw DeviceError{kOperationCancelled,
                                  "The mount did not reach the target: " + slewEnd_ + "."};
            }
        }
        // True only when there is an answer and it is false. An empty answer compares unequal, so
        // polling goes on instead of reporting an arrival.
        if (slewing == false) {
            return;
        }
        std::this_thread::sleep_for(kSlewPoll);
    }
    // Only the request gives up here. The mount is not stopped, and its movement can still be
    // followed through slewing.
    throw DeviceError{kUnspecifiedError, "The mount has not arrived in time."};
}

// A sync on given coordinates (a plate solve's) goes to the driver's sync on
// a position. A driver without one syncs only on its slew target, so it is
// asked only for the last goto's coordinates; any other sync is refused
// rather than reported done.
Json TelescopeDevice::SyncTo(double raHours, double decDegrees) {
    RequireConnected();
    const Capabilities caps = Caps();
    if (!caps.sync && !caps.syncOnCoordinates) {
        NotImplemented("Syncing");
    }
    RequireUnparked();
    CheckCoordinates(raHours, decDegrees);
    if (caps.syncOnCoordinates) {
        const double ra = DegreesToRadians(HoursToDegrees(raHours)),
                     dec = DegreesToRadians(decDegrees);
        Call("The telescope did not take the sync.",
             [ra, dec](CTelescope& telescope) { return telescope.SyncToRADec(ra, dec); });
    } else {
        SyncOnLastGotoTarget(raHours, decDegrees);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Reached only if the sync was taken, as both branches throw otherwise, so a refused sync
    // leaves the client's earlier target in place.
    targetRaHours_ = raHours;
    targetDecDegrees_ = decDegrees;
    return Json();
}

void TelescopeDevice::SyncOnLastGotoTarget(double raHours, double decDegrees) {
    std::optional<std::pair<double, double>> lastGoto;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastGoto = lastGoto_;
    }
    // Sync() takes no coordinates, so they must agree with what the mount already has as its
    // target. At 0.01 degrees away the sync goes through, at 0.02 it is refused, the limit being
    // one sixtieth. Without a goto in this session it is refused as well.
    if (!lastGoto ||
        Separation(lastGoto->first, lastGoto->second, raHours, decDegrees) > kSameTargetDegrees) {
        throw DeviceError{kInvalidOperation,
                          "This driver syncs only on the target of the last goto: go to the "
                          "object first, centre it, then sync on the same coordinates."};
    }
    Call("The telescope did not take the sync.",
         [](CTelescope& telescope) { return telescope.Sync(); });
}

Json TelescopeDevice::Park() {
    RequireConnected();
    const Capabilities caps = Caps();
    if (!caps.park) {
        NotImplemented("Parking");
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second park is answered as done and sends nothing, whether the mount has arrived or is
        // still on its way.
        if (atPark_ || parking_) {
            return Json();
        }
    }
    Call("The telescope did not take the park command.", [this](CTelescope& telescope) {
        const int result = telescope.Park();
        // Done inside the job, before another library call can run, so a waiting slew learns that
        // it was replaced before it can take the parked mount for one that arrived.
        std::lock_guard<std::mutex> lock(mutex_);
        if (result == 1) {
            EndSlewWaits("it was sent to park");
        }
        return result;
    });
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a slewing report nothing tells when it is there; the mount has
    // taken the command.
    parking_ = caps.reportSlewing;
    // Exactly one of the two flags is set. With a slewing report, parking_ stands until
    // ReadSlewing sees the mount at rest; without one, the mount counts as parked at once.
    atPark_ = !caps.reportSlewing;
    return Json();
}

Json TelescopeDevice::Unpark() {
    RequireConnected();
    if (!Caps().unpark) {
        NotImplemented("Unparking");
    }
    // Sent even when the server does not believe the mount to be parked, so a mount parked by
    // other means can still be released.
    Call("The telescope did not take the unpark command.",
         [](CTelescope& telescope) { return telescope.Unpark(); });
    std::lock_guard<std::mutex> lock(mutex_);
    atPark_ = false;
    parking_ = false;
    return Json();
}

Json TelescopeDevice::AbortSlew() {
    RequireConnected();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looks at atPark_ alone, unlike RequireUnparked, because a park still under way must be
        // possible to stop.
        if (atPark_) {
            throw DeviceError{kParked, "The telescope is parked."};
        }
    }
    if (!Caps().abort) {
        NotImplemented("Stopping a slew");
    }
    Call("The telescope did not take the stop.", [this](CTelescope& telescope) {
        const int result = telescope.AbortSlew();
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a stop that the mount took ends the waiting slews. After a refusal the slew goes
        // on, and so does the wait for it.
        if (result == 1) {
            EndSlewWaits("abortslew stopped it");
        }
        return result;
    });
    std::lock_guard<std::mutex> lock(mutex_);
    // A stopped park leaves the mount unparked where it stopped.
    parking_ = false;
    return Json();
}

bool TelescopeDevice::AtPark() {
    bool parking = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parking = parking_;
    }
    if (parking) {
        // The answer is not used. The call is made for its side effect of turning parking_ into
        // atPark_ once the mount is at rest, and it needs mutex_ to be free. If the library fails
        // here, its error goes to the caller.
        ReadSlewing();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return atPark_;
}

// ---- site and time ----------------------------------------------------------

// The site goes to the mount once both latitude and longitude are known;
// it is kept (and stored) only when the mount took it.
Json TelescopeDevice::SetSite(std::optional<double> latitude, std::optional<double> longitude) {
    std::optional<double> lat, lon;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A value given now goes before the stored one. The first coordinate of a new site is
        // therefore only stored, and the second one sends the pair to the mount.
        lat = latitude ? latitude : latitude_;
        lon = longitude ? longitude : longitude_;
    }
    // A driver that cannot take a position is passed over, and the site is then kept by the server
    // alone, where sidereal time still uses it.
    if (lat && lon && Caps().setPosition) {
        // The offset is the one in force now, so it follows daylight saving time and can differ
        // between two calls with the same site.
        const int offset = velno::ComputerUtcOffsetMinutes(velno::CurrentUnixSeconds());
        const double latRadians = DegreesToRadians(*lat), lonRadians = DegreesToRadians(*lon);
        Call("The telescope did not take the site.", [=](CTelescope& telescope) {
            return telescope.UpdatePosition(latRadians, lonRadians, offset);
        });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the coordinate that was given is written. Storing the completed pair could put back an
    // old value over one that another request set during the library call.
    if (latitude) {
        latitude_ = latitude;
        host_.WriteProfileString(kSiteSection, "SiteLatitude", NumberText(*latitude));
    }
    if (longitude) {
        longitude_ = longitude;
        host_.WriteProfileString(kSiteSection, "SiteLongitude", NumberText(*longitude));
    }
    return Json();
}

// The server takes its clock from this computer's (and sets the mount's
// from it when a session opens): a client's time is not taken.
Json TelescopeDevice::SetUtcDate(const std::string& text) {
    if (!ParseUtcText(text)) {
        throw BadRequest{"Parameter UTCDate is not an ISO 8601 UTC date."};
    }
    throw DeviceError{kNotImplemented,
                      "Setting utcdate is not implemented: the server's clock is this "
                      "computer's clock; correct that instead."};
}

// The interface's one-call summary: the operational values that can be
// read now, each left out when it cannot.
Json TelescopeDevice::DeviceState() {
    RequireConnected();
    Json state = Json::array();
    const auto add = [&state](const char* name, const std::function<Json()>& read) {
        // If the read throws, the entry is not yet built and push_back does not run, so the list
        // never holds a name without a value.
        try {
            state.push_back({{"Name", name}, {"Value", read()}});
        } catch (const DeviceError&) {
        }
    };
    std::pair<double, double> raDec{};
    bool haveRaDec = false;
    try {
        // One reading serves both coordinates, which therefore belong to the same moment. A
        // failure leaves out both and the summary goes on.
        raDec = ReadRaDec();
        haveRaDec = true;
    } catch (const DeviceError&) {
    }
    if (haveRaDec) {
        add("RightAscension", [&] { return Json(raDec.first); });
        add("Declination", [&] { return Json(raDec.second); });
    }
    std::pair<double, double> altAz{};
    bool haveAltAz = false;
    try {
        altAz = ReadAltAz();
        haveAltAz = true;
    } catch (const DeviceError&) {
    }
    if (haveAltAz) {
        add("Altitude", [&] { return Json(altAz.first); });
        add("Azimuth", [&] { return Json(altAz.second); });
    }
    add("AtPark", [&] { return Json(AtPark()); });
    add("Slewing", [&] {
        const std::optional<bool> slewing = ReadSlewing();
        if (!slewing) {
            // The text can stay empty because add() catches the error and drops it; it serves only
            // to leave the entry out.
            throw DeviceError{kNotImplemented, ""};
        }
        return Json(*slewing);
    });
    // Goes through the registered handler, so a site without a longitude raises the same error
    // there and the entry is left out. That handler ignores its parameters, so an empty set will
    // do.
    add("SiderealTime", [&] { return getters_.at("siderealtime")(Parameters()); });
    add("Tracking", [&] { return Json(!AtPark()); });
    add("UTCDate", [&] { return Json(UtcText(std::chrono::system_clock::now())); });
    add("TimeStamp", [&] { return Json(UtcText(std::chrono::system_clock::now())); });
    return state;
}

}  // namespace velno_alpaca
