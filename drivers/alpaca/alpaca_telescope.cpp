/*
 * Drives one Alpaca mount over HTTP: public operations become GETs and PUTs under prefix_, and
 * readings are type- and range-checked before the caller's variables are written. Connect must
 * come first, because it fills j2000_, which decides whether coordinates are converted, and can_,
 * which gates slews, syncs and parking. Slew records its target in target_ for a later Sync.
 * Failures of commanded operations go through Command or Describe to the user, while repeated
 * readings report under a topic in reporter_, so that a lasting fault is not shown at every poll.
 */
#include "alpaca_telescope.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "astro/equinox.h"
#include "base/angles.h"
#include "base/civil_time.h"

namespace velno::alpaca {
namespace {

using velno::DegreesToHours;
using velno::DegreesToRadians;
using velno::HoursToDegrees;
using velno::RadiansToDegrees;
using velno::WrapDegrees180;
using velno::WrapDegrees360;

// ASCOM's EquatorialCoordinateType.
constexpr int kOtherSystem = 0;
constexpr int kTopocentric = 1;  // equinox of date
constexpr int kJ2000 = 2;

double UtcNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Serves only the refusal message in LearnEquatorialSystem. Systems 0, 1 and 2 are dealt with
// before this is called, so they have no case here.
const char* SystemName(int system) {
    switch (system) {
        case 3:
            return "J2050";
        case 4:
            return "B1950";
        default:
            return "an unknown one";
    }
}

}  // namespace

// Right ascension may be any finite angle, since DeviceCoordinates wraps it; declination has no
// such wrap and must already lie within +-90. NaN and infinities fail on either one.
bool IsPosition(double raDegrees, double decDegrees) {
    return std::isfinite(raDegrees) && std::isfinite(decDegrees) && std::fabs(decDegrees) <= 90.0;
}

std::string FormNumber(double value) {
    char text[32];
    // to_chars writes no terminating zero, so the string is cut at result.ptr. The shortest form
    // of a double takes at most 24 characters, which fits the 32 here.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string IsoUtc(double unixSeconds) {
    // Rounds down rather than towards zero, so that the fraction is never negative: -0.25 gives
    // whole -1 and 750 ms, which is the right instant before 1970.
    const double whole = std::floor(unixSeconds);
    const auto civil = velno::CivilTimeAt(static_cast<std::int64_t>(whole));
    // A tiny negative time can leave a fraction that rounds to exactly 1.0, which would print as
    // 1000 and break the three-digit field; hence the cap at 999.
    const int millis = std::min(999, static_cast<int>((unixSeconds - whole) * 1000.0));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", civil.year, civil.month,
                  civil.day, civil.hour, civil.minute, civil.second, millis);
    return text;
}

// Device 0 gets the prefix "/api/v1/telescope/0/", and a request's path is this prefix plus the
// member's name.
AlpacaTelescope::AlpacaTelescope(const std::string& host, int port, int device)
    : client_(host, port),
      prefix_("/api/v1/telescope/" + std::to_string(device) + "/"),
      device_(device) {}

std::string AlpacaTelescope::Describe(const std::string& member, const std::string& error) const {
    return "Alpaca telescope " + std::to_string(device_) + " at " + client_.Origin() + ", " +
           member + ": " + error;
}

AlpacaReply AlpacaTelescope::Get(const std::string& member, int timeoutMs) {
    return client_.Get(prefix_ + member, timeoutMs);
}

AlpacaReply AlpacaTelescope::Get(const std::string& member, const FormFields& query,
                                 int timeoutMs) {
    return client_.Get(prefix_ + member, query, timeoutMs);
}

// The silent counterpart of PolledNumber: a failed request and a Value that is not a number both
// come back as nothing, and the user sees no message.
std::optional<double> AlpacaTelescope::Number(const std::string& member, int timeoutMs) {
    const AlpacaReply reply = Get(member, timeoutMs);
    if (!reply.ok || !reply.value.is_number()) {
        return std::nullopt;
    }
    return reply.value.get<double>();
}

// The device's error is shown here, so callers that get false need not report it again.
bool AlpacaTelescope::Command(const std::string& member, FormFields fields, int timeoutMs) {
    const AlpacaReply reply = client_.Put(prefix_ + member, std::move(fields), timeoutMs);
    if (!reply.ok) {
        reporter_.Command(Describe(member, reply.error));
    }
    return reply.ok;
}

// Reports failures but does not call PollSucceeded. That is left to the caller once the whole
// reading is in: if a good right ascension cleared the topic, a declination that keeps failing
// would be shown at every poll.
std::optional<double> AlpacaTelescope::PolledNumber(const std::string& member,
                                                    const std::string& topic, int timeoutMs) {
    const AlpacaReply reply = Get(member, timeoutMs);
    if (!reply.ok || !reply.value.is_number()) {
        reporter_.Poll(topic,
                       Describe(member, reply.ok ? "the reply's Value is no number" : reply.error));
        return std::nullopt;
    }
    return reply.value.get<double>();
}

// Three outcomes matter to callers: true, false, and nothing when the request failed or the Value
// was not a boolean. No message is shown for the last.
std::optional<bool> AlpacaTelescope::Flag(const std::string& member, int timeoutMs) {
    const AlpacaReply reply = Get(member, timeoutMs);
    if (!reply.ok || !reply.value.is_boolean()) {
        return std::nullopt;
    }
    return reply.value.get<bool>();
}

// Decides j2000_, on which ReadRaDec and DeviceCoordinates both depend. It returns false, after a
// message, only for a system that cannot be converted.
bool AlpacaTelescope::LearnEquatorialSystem(int timeoutMs) {
    const AlpacaReply reply = Get("equatorialsystem", timeoutMs);
    // A device of the first interface versions has no such member: its
    // coordinates are those of date, as a hand controller's are.
    const int system =
        reply.ok && reply.value.is_number_integer() ? reply.value.get<int>() : kTopocentric;
    // kOtherSystem names no particular equinox; its coordinates are passed through unconverted,
    // just like those of date.
    if (system == kTopocentric || system == kOtherSystem) {
        j2000_ = false;
        return true;
    }
    if (system == kJ2000 && astro::EquinoxConversionAvailable()) {
        j2000_ = true;
        return true;
    }
    ShowDriverError(
        Describe("equatorialsystem", std::string("the device works in ") +
                                         (system == kJ2000 ? "J2000, and this alpaca.drv was built "
                                                             "without the conversion (ERFA)"
                                                           : SystemName(system)) +
                                         "; velno needs coordinates of date or J2000"));
    return false;
}

// LeftMs is asked again for each request, so a slow answer shortens the time for the ones after it
// instead of extending the whole.
void AlpacaTelescope::LearnAbilities(const Deadline& deadline) {
    // A member the device does not answer counts as "cannot".
    auto can = [&](const char* member) { return Flag(member, deadline.LeftMs()).value_or(false); };
    can_.slewAsync = can("canslewasync");
    can_.slew = can("canslew");
    can_.sync = can("cansync");
    can_.park = can("canpark");
    can_.unpark = can("canunpark");
    can_.setTracking = can("cansettracking");
    can_.pulseGuide = can("canpulseguide");
    can_.setGuideRates = can("cansetguiderates");
    can_.findHome = can("canfindhome");
    // The question is asked per axis and needs a query field, which Flag does not take. The two
    // axes match the size of can_.moveAxis.
    for (int axis : {0, 1}) {
        const AlpacaReply reply =
            Get("canmoveaxis", {{"Axis", std::to_string(axis)}}, deadline.LeftMs());
        can_.moveAxis[axis] = reply.ok && reply.value.is_boolean() && reply.value.get<bool>();
    }
}

// The steps build on each other: the link is set and confirmed first, then the coordinate system
// is settled, and abilities are read last because a missing one does not make Connect fail.
bool AlpacaTelescope::Connect(const Deadline& deadline) {
    if (!Command("connected", {{"Connected", "true"}}, deadline.LeftMs())) {
        return false;
    }
    // An accepted PUT does not prove the connection, so the state is read back. An empty optional
    // also differs from true, so no usable answer counts as not connected.
    const std::optional<bool> connected = Flag("connected", deadline.LeftMs());
    if (connected != true) {
        ShowDriverError(Describe("connected", "the device did not connect"));
        return false;
    }
    // The device is already connected at this point; it is released again so that a refused device
    // is not left connected.
    if (!LearnEquatorialSystem(deadline.LeftMs())) {
        Disconnect(deadline.LeftMs());
        return false;
    }
    LearnAbilities(deadline);
    return true;
}

void AlpacaTelescope::Disconnect(int timeoutMs) {
    Command("connected", {{"Connected", "false"}}, timeoutMs);
}

// Writes the two outputs only when it returns true, in degrees of date. The range test is phrased
// as a negated "inside", so a NaN right ascension is rejected too.
bool AlpacaTelescope::ReadRaDec(double& raDegrees, double& decDegrees, int timeoutMs) {
    const std::string topic = "position";
    const std::optional<double> raHours = PolledNumber("rightascension", topic, timeoutMs);
    // Declination is not requested once right ascension has failed, which saves a second timeout
    // and a second report under the same topic.
    const std::optional<double> dec =
        raHours ? PolledNumber("declination", topic, timeoutMs) : std::nullopt;
    if (!raHours || !dec) {
        return false;
    }
    // The API's right ascension lies in 0..24 h; anything else is a fault
    // of the device, not an angle to wrap.
    if (!(*raHours >= 0.0 && *raHours <= 24.0) || !IsPosition(HoursToDegrees(*raHours), *dec)) {
        // Never handed on as a reading: no sky has such a place. One message
        // while it lasts, whatever values the device goes on sending.
        reporter_.Poll(
            topic, "no position",
            Describe("rightascension/declination", "no position: RA " + FormNumber(*raHours) +
                                                       " h, Dec " + FormNumber(*dec) + " deg"));
        return false;
    }
    // Cleared only after both numbers arrived and passed the check, so the next failure of either
    // is shown again.
    reporter_.PollSucceeded(topic);
    astro::RaDec position{DegreesToRadians(WrapDegrees360(HoursToDegrees(*raHours))),
                          DegreesToRadians(*dec)};
    // A J2000 device's position is brought to the equinox of the present moment, taken from the
    // computer's clock and not the device's.
    if (j2000_) {
        position = astro::J2000ToDate(position, UtcNow());
    }
    // Wrapped a second time because the conversion can move a right ascension near 0 h across that
    // point.
    raDegrees = WrapDegrees360(RadiansToDegrees(position.ra));
    decDegrees = RadiansToDegrees(position.dec);
    return true;
}

// Altitude outside +-90 is rejected, but any finite azimuth is accepted and wrapped. The fixed
// reason "no direction" keeps changing bad values from producing a new message each time. These
// angles are horizontal, so j2000_ plays no part.
bool AlpacaTelescope::ReadAltAz(double& altDegrees, double& azDegrees, int timeoutMs) {
    const std::string topic = "altitude/azimuth";
    const std::optional<double> alt = PolledNumber("altitude", topic, timeoutMs);
    const std::optional<double> az = alt ? PolledNumber("azimuth", topic, timeoutMs) : std::nullopt;
    if (!alt || !az) {
        return false;
    }
    if (!std::isfinite(*alt) || !std::isfinite(*az) || std::fabs(*alt) > 90.0) {
        reporter_.Poll(
            topic, "no direction",
            Describe("altitude/azimuth", "no direction: altitude " + FormNumber(*alt) +
                                             " deg, azimuth " + FormNumber(*az) + " deg"));
        return false;
    }
    reporter_.PollSucceeded(topic);
    altDegrees = *alt;
    azDegrees = WrapDegrees360(*az);
    return true;
}

// The reverse of ReadRaDec: degrees of date go in, the device's own equinox and hours come out, so
// 180 degrees becomes 12 h on a device that works in date. Callers have checked the position with
// IsPosition.
FormFields AlpacaTelescope::DeviceCoordinates(double raDegrees, double decDegrees) const {
    astro::RaDec position{DegreesToRadians(WrapDegrees360(raDegrees)),
                          DegreesToRadians(decDegrees)};
    if (j2000_) {
        position = astro::DateToJ2000(position, UtcNow());
    }
    const double raHours = DegreesToHours(WrapDegrees360(RadiansToDegrees(position.ra)));
    return {{"RightAscension", FormNumber(raHours)},
            {"Declination", FormNumber(RadiansToDegrees(position.dec))}};
}

void AlpacaTelescope::EnsureTracking(int timeoutMs) {
    // An unanswered "tracking" is an empty optional, which does not equal false, so nothing is
    // sent then. The command's result is not passed on; the caller's own request follows either
    // way. Both requests get the full timeoutMs, so a caller may wait up to three times that in
    // all.
    if (can_.setTracking && Flag("tracking", timeoutMs) == false) {
        Command("tracking", {{"Tracking", "true"}}, timeoutMs);
    }
}

int AlpacaTelescope::Slew(double raDegrees, double decDegrees, int timeoutMs) {
    if (!IsPosition(raDegrees, decDegrees) || (!can_.slewAsync && !can_.slew)) {
        return 0;
    }
    EnsureTracking(timeoutMs);
    // The asynchronous form is preferred where both exist; the other is used only when the device
    // lacks it.
    const std::string member = can_.slewAsync ? "slewtocoordinatesasync" : "slewtocoordinates";
    // Sent directly instead of through Command, because the error number is needed to tell a
    // refused target (-1) from other failures (0).
    const AlpacaReply reply =
        client_.Put(prefix_ + member, DeviceCoordinates(raDegrees, decDegrees), timeoutMs);
    if (!reply.ok) {
        reporter_.Command(Describe(member, reply.error));
        return reply.errorNumber == kInvalidValue ? -1 : 0;
    }
    // Kept as the caller gave it, in degrees of date, so that Sync converts it afresh for its own
    // moment. A failed slew leaves the previous target in place.
    target_ = std::make_pair(raDegrees, decDegrees);
    return 1;
}

// Sends nothing and returns false until a slew has been accepted. The target needs no new check,
// as Slew tested it before storing it.
bool AlpacaTelescope::Sync(int timeoutMs) {
    return target_ && SyncOnChecked(target_->first, target_->second, timeoutMs);
}

bool AlpacaTelescope::SyncOn(double raDegrees, double decDegrees, int timeoutMs) {
    return IsPosition(raDegrees, decDegrees) && SyncOnChecked(raDegrees, decDegrees, timeoutMs);
}

// Expects a position that already passed IsPosition; both callers see to that.
bool AlpacaTelescope::SyncOnChecked(double raDegrees, double decDegrees, int timeoutMs) {
    if (!can_.sync) {
        return false;
    }
    EnsureTracking(timeoutMs);
    return Command("synctocoordinates", DeviceCoordinates(raDegrees, decDegrees), timeoutMs);
}

// The longitude may come in as any finite angle and is brought to the nearest equivalent around
// zero: 270 east is sent as -90.
bool AlpacaTelescope::SetSite(double latitudeDegrees, double eastLongitudeDegrees, int timeoutMs) {
    if (!std::isfinite(latitudeDegrees) || !std::isfinite(eastLongitudeDegrees) ||
        std::fabs(latitudeDegrees) > 90.0) {
        return false;
    }
    // The API's longitude is east positive within -180..180.
    const double longitude = std::remainder(eastLongitudeDegrees, 360.0);
    // Two separate requests, latitude first. If it fails the longitude is not sent; if only the
    // longitude fails, the new latitude has already been accepted.
    return Command("sitelatitude", {{"SiteLatitude", FormNumber(latitudeDegrees)}}, timeoutMs) &&
           Command("sitelongitude", {{"SiteLongitude", FormNumber(longitude)}}, timeoutMs);
}

bool AlpacaTelescope::SetTime(int timeoutMs) {
    return Command("utcdate", {{"UTCDate", IsoUtc(UtcNow())}}, timeoutMs);
}

bool AlpacaTelescope::ReadSite(double& latitudeDegrees, double& eastLongitudeDegrees,
                               int timeoutMs) {
    const std::string topic = "site";
    const std::optional<double> latitude = PolledNumber("sitelatitude", topic, timeoutMs);
    const std::optional<double> longitude =
        latitude ? PolledNumber("sitelongitude", topic, timeoutMs) : std::nullopt;
    // A longitude is present only if the latitude was read, so testing the longitude alone makes
    // both dereferences valid.
    if (!longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude) ||
        std::fabs(*latitude) > 90.0) {
        return false;
    }
    reporter_.PollSucceeded(topic);
    latitudeDegrees = *latitude;
    eastLongitudeDegrees = WrapDegrees180(*longitude);
    return true;
}

// Shows no message on failure, and leaves utcSeconds untouched unless the device's text parses as
// a time.
bool AlpacaTelescope::ReadClock(double& utcSeconds, int timeoutMs) {
    const AlpacaReply reply = Get("utcdate", timeoutMs);
    const std::optional<double> seconds = reply.ok && reply.value.is_string()
                                              ? velno::ParseIsoUtc(reply.value.get<std::string>())
                                              : std::nullopt;
    if (!seconds) {
        return false;
    }
    utcSeconds = *seconds;
    return true;
}

// Not tied to any ability in can_, so the stop request is sent whatever LearnAbilities found.
bool AlpacaTelescope::Abort(int timeoutMs) {
    return Command("abortslew", {}, timeoutMs);
}

// False means the state is unknown, not that the mount stands still; `slewing` then keeps its old
// value.
bool AlpacaTelescope::IsSlewing(bool& slewing, int timeoutMs) {
    const AlpacaReply reply = Get("slewing", timeoutMs);
    if (!reply.ok || !reply.value.is_boolean()) {
        reporter_.Poll("slewing", Describe("slewing", reply.ok ? "the reply's Value is no boolean"
                                                               : reply.error));
        return false;
    }
    reporter_.PollSucceeded("slewing");
    slewing = reply.value.get<bool>();
    return true;
}

// Without the ability this returns false with no request and no message, so a message here means
// that the device was asked.
bool AlpacaTelescope::Park(int timeoutMs) {
    return can_.park && Command("park", {}, timeoutMs);
}

bool AlpacaTelescope::Unpark(int timeoutMs) {
    return can_.unpark && Command("unpark", {}, timeoutMs);
}

}  // namespace velno::alpaca
