// One session with a NexStar hand controller over the library's serial link.
// Every exchange has a fixed reply length ending in '#', read within the
// time-out each method is given (tenths of a second). After a reply that did
// not come in time or came in the wrong shape, the next command waits for
// the line to go quiet first (drivers::LineTrust) and then for an echo of a
// fresh byte: the replies of "e" and "z" look alike, so a late one would
// otherwise pass for the next.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/motion_state.h"
#include "common/park_progress.h"
#include "common/rate_range.h"
#include "common/reply_reader.h"
#include "nexstar/nexstar_motion.h"
#include "nexstar/nexstar_protocol.h"

namespace velno::nexstar {

class NexStarMount {
  public:
    /// Checks the echo ("Kx" -> "x#") and learns the firmware version, which
    /// decides between precise and 16-bit commands.
    bool Connect(int timeout);
    bool ReadRightAscensionDeclination(double& raDegrees, double& decDegrees, int timeout);
    /// Altitude and azimuth in degrees (the mount answers azimuth first).
    bool ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout);
    /// 1 slewing (or already there), -1 the hand controller ignored the
    /// target (it does so, silently, for targets past its slew limits),
    /// 0 any other failure, including a mount that is not aligned. Moves
    /// and guide pulses stop first.
    int Slew(double raDegrees, double decDegrees, int timeout);
    /// Syncs on the target of the last slew of this session (firmware 4.10+).
    bool Sync(int timeout);
    /// Syncs on the given position, degrees JNow ("s", firmware 4.10+).
    bool SyncOn(double raDegrees, double decDegrees, int timeout);
    bool SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                 int timeout);
    bool SetClock(int timeout);
    /// The site the hand controller keeps ("w") and its zone ("h"):
    /// latitude north positive, longitude EAST positive, minutes east of UTC.
    bool ReadSite(double& latitudeDegrees, double& eastLongitudeDegrees, int& utcOffsetMinutes,
                  int timeout);
    /// The hand controller's clock ("h") as UTC seconds.
    bool ReadClock(double& utcSeconds, int timeout);

    /// Cancels a goto ("M"), a park on its way too, and stops the moves and
    /// guide pulses of both axes (fixed rate 0). On a line not yet
    /// trusted again "M" goes out at once, and the echo check after it
    /// confirms that the hand controller took it.
    bool AbortSlew(int timeout);
    /// Asks "L"; an axis moving at a host's request counts as slewing. When
    /// a park has arrived, switches tracking off ("T" 0)
    /// before answering: the hand controller has no park of its own.
    bool IsSlewing(bool& slewing, int timeout);
    /// Starts the move to the park position, the celestial pole of the
    /// site's hemisphere (an Alt/Az goto "b"), after noting the tracking mode
    /// in force. Returns once the goto is under way; IsSlewing stops the
    /// tracking on arrival. Firmware 2.3 and later.
    bool Park(int timeout);
    /// Tracking resumes in the mode in force before the park ("T"), EQ north
    /// or south by the site when that mode was off or is unknown. A mount
    /// not parked in this session but not tracking (parked by an earlier
    /// one) is unparked the same way; one that tracks is left as it is.
    bool Unpark(int timeout);

    // ---- Motion beyond goto (nexstar_mount_motion.cpp) -------------------
    // A goto or park stops moves and guide pulses; a move or a pulse during
    // a goto ("L" says 1), or on a parked mount, is refused.

    std::vector<drivers::RateRange> AxisRates(int) const { return MoveRanges(); }
    /// Fixed-rate moves at the speeds of rates 1..9, variable-rate moves
    /// at any other; 0 stops (fixed rate 0). Refused on an axis that guides.
    bool MoveAxis(int axis, double degreesPerSecond, int timeout);
    /// 0x26 from firmware kGuideVersion on, for up to 2.55 s; otherwise a
    /// move at the guide rate that the driver ends at the first call after
    /// the pulse's end. Refused on an axis that moves.
    bool PulseGuide(int direction, int milliseconds, int timeout);
    /// Ends a pulse the driver times that is due within a quarter second by
    /// waiting for it.
    bool IsPulseGuiding(bool& guiding, int timeout);
    /// The motor controllers' guide rates (0x47) where the firmware has
    /// them, else the rate the driver's timed guides use.
    bool GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond, int timeout);
    /// 0x46 where the firmware has it; up to the sidereal rate.
    bool SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond, int timeout);
    /// "t" (firmware 2.3 on): any mode but off is tracking.
    bool Tracking(bool& on, int timeout);
    /// "T": off, or back to the mode in force before it was switched off
    /// (EQ north or south by the site when unknown). A parked mount stays
    /// off.
    bool SetTracking(bool on, int timeout);
    std::vector<int> TrackingRates() const { return nexstar::TrackingRates(); }
    bool TrackingRate(int& rate, int timeout);
    /// Sidereal, lunar or solar to the right ascension motor of an
    /// equatorially tracking mount; an alt-az mount tracks sidereal only.
    bool SetTrackingRate(int rate, int timeout);
    /// "p" -> "E#" / "W#" (the side the telescope looks at) on newer
    /// firmware; one left unanswered means no pier side for the rest of the
    /// session.
    bool PierSide(int& side, int timeout);
    /// Sends the end of each timed guide whose time is up.
    void EndDueGuides(int timeout);

    const Version& version() const { return version_; }

  private:
    struct Target {
        double raDegrees;
        double decDegrees;
    };

    /// When the line is not trusted: waits for it to go quiet, then has the
    /// hand controller echo a fresh byte ("Ka" -> "a#", then b, c, ...).
    bool Resynchronise(int timeout);
    static bool IsPosition(double raDegrees, double decDegrees);
    /// Sends `command` and reads `replyLength` bytes, the last of them '#'.
    bool Exchange(std::string_view command, std::size_t replyLength, int timeout,
                  std::string& reply);
    bool ExchangeForHash(std::string_view command, int timeout);
    /// `reply` parsed by `parse`; a reply it refuses costs the line's trust.
    template <typename Parse>
    auto Parsed(const std::string& reply, Parse parse) -> decltype(parse(reply)) {
        auto value = parse(reply);
        if (!value) {
            line_.Lose();
        }
        return value;
    }
    bool ReadVersion(int timeout);
    std::optional<HandsetClock> AskClock(int timeout);
    std::optional<bool> AskFlag(char letter, int timeout);
    std::optional<int> AskTrackingMode(int timeout);
    bool SetTrackingMode(int mode, int timeout);
    /// Sends a stop and confirms it; on a line not yet trusted it goes out
    /// at once and the echo check after it confirms it.
    bool SendStop(std::string_view command, int timeout);
    /// Stops every move and guide pulse (fixed rate 0 on each such axis).
    bool StopMotion(int timeout);
    /// Whether the last goto may still run: asks "L".
    bool GotoUnderway(int timeout);
    bool HasGuideCommands() const {
        return version_.AtLeast(kGuideVersion.major, kGuideVersion.minor);
    }
    /// The tracking mode, read once and then followed by this driver.
    std::optional<int> KnownTrackingMode(int timeout);
    /// Whether north on `axis` is the declination motor's negative way: in
    /// the normal pointing state of a German mount (pier side "p", read
    /// once after each goto, sync or park).
    bool DeclinationReversed(int axis, int timeout);
    /// The guide rate of `axis` as a fraction of sidereal.
    std::optional<double> GuideFraction(int axis, int timeout);
    /// The latitude given by SetSite in this session, else the mount's ("w").
    std::optional<double> Latitude(int timeout);
    bool Precise() const {
        return version_.AtLeast(kPreciseRaDecVersion.major, kPreciseRaDecVersion.minor);
    }

    drivers::LineTrust line_;
    char echo_ = 0;  // the byte of the last resynchronising echo
    Version version_;
    std::optional<Target> target_;
    std::optional<int> utcOffsetMinutes_;
    std::optional<double> latitudeDegrees_;
    int trackingBeforePark_ = kTrackingOff;
    drivers::ParkProgress park_;
    drivers::MotionState motion_;
    std::optional<int> trackingMode_;        // as last read or set
    int trackingModeWhenOn_ = kTrackingOff;  // the mode to resume, once known
    int trackingRate_ = VELNO_TRACK_SIDEREAL;
    std::optional<double> guideFraction_[2];  // per axis, once read or set
    std::optional<bool> answersPierSide_;     // "p" answered, once asked
    std::optional<int> pierSide_;             // as last read, until the next goto
};

}  // namespace velno::nexstar
