// One session with an LX200-compatible mount over the library's serial link.
// Every method bounds each of its waits by the time-out it is given (tenths
// of a second) and answers false, or -1 for a refused slew, without retrying.
// After a reply that did not come in time or came in the wrong shape, or
// bytes that followed a complete reply, the next command waits for the line
// to go quiet first (drivers::LineTrust) and then for the answer to ":Gc#"
// (the clock format, "12#" or "24#"): no other reply has its shape, and the
// mount answers in order, so once it has come nothing older is on its way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/motion_state.h"
#include "common/park_progress.h"
#include "common/rate_range.h"
#include "common/reply_reader.h"
#include "lx200/lx200_motion.h"
#include "lx200/lx200_protocol.h"
#include "lx200/lx200_settings.h"

namespace velno::lx200 {

/// How the reply to a command is framed on the line.
enum class Framing {
    None,         // nothing comes back (":U#", ":hP#")
    OneByte,      // a setter's '1' or '0'
    ThroughHash,  // a text through '#'
    // An angle through '#', waited for in as few pieces as its forms allow
    // (lx200::AngleBytesStillDue): ":GR#", ":GD#" or ":GA#", ":GZ#".
    RightAscension,
    Declination,
    Azimuth,
    SlewStart,   // ":MS#": '0', or a digit and a reason through '#'
    DateAnswer,  // ":SC": '0', or '1' and up to two texts through '#'
};

class Lx200Mount {
  public:
    explicit Lx200Mount(const Lx200Settings& settings);

    /// Reads the RA (which tells the precision), switches to high precision
    /// when the settings ask for it and the mount allows, and asks the
    /// altitude once to learn whether the mount reports Alt/Az at all.
    bool Connect(int timeout);
    /// What the connection check found: the mount answered ":GA#".
    bool AnswersAltAz() const { return answersAltAz_; }
    /// Degrees, JNow as the mount reports it.
    bool ReadRightAscensionDeclination(double& raDegrees, double& decDegrees, int timeout);
    /// Fails at once, without a word on the line, for a mount that did not
    /// answer ":GA#" at the connection check.
    bool ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout);
    /// 1 slewing, -1 refused by the mount (below the horizon or above its
    /// high limit), 0 any other failure. Moves and guide pulses stop first.
    int Slew(double raDegrees, double decDegrees, int timeout);
    /// Syncs on the target of the last slew of this session.
    bool Sync(int timeout);
    /// Syncs on the given position (degrees, JNow): target, then ":CM#".
    bool SyncOn(double raDegrees, double decDegrees, int timeout);
    bool SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                 int timeout);
    bool SetClock(int timeout);
    /// The site the mount keeps (":Gt#", ":Gg#", ":GG#"): latitude north
    /// positive, longitude EAST positive, the zone in minutes east of UTC.
    bool ReadSite(double& latitudeDegrees, double& eastLongitudeDegrees, int& utcOffsetMinutes,
                  int timeout);
    /// The mount's clock as UTC seconds (":GL#", ":GC#" and its zone, ":GG#").
    bool ReadClock(double& utcSeconds, int timeout);

    /// Sends ":Q#", which stops a goto (a park on its way too), moves and
    /// guide pulses.
    bool AbortSlew();
    /// Slewing while an axis moves at a host's request, or while the
    /// distance bars ":D#" show a goto. Fails, without a word on the line,
    /// when no axis moves and the mount has left ":D#" unanswered in this
    /// session.
    bool IsSlewing(bool& slewing, int timeout);
    /// Sends ":hP#" to a mount that names its product (":GVP#"): the classic
    /// LX200, which does not, has no park command and answers nothing to an
    /// unknown one, so a silent ":GVP#" means no park for the session.
    bool Park(int timeout);

    // ---- Motion beyond goto (lx200_mount_motion.cpp) ---------------------
    // A goto or park stops moves and guide pulses; a move or a pulse during
    // a goto (while ":D#" shows one), or on a parked mount, is refused.

    std::vector<drivers::RateRange> AxisRates(int) const { return SpeedRanges(); }
    /// ":R?#" then ":M?#" at one of the four speeds; 0 stops the axis
    /// (":Q?#" both ways). The speed is shared by both axes, so a move at
    /// another speed than the other axis's, or during a guide pulse, is
    /// refused.
    bool MoveAxis(int axis, double degreesPerSecond, int timeout);
    /// ":Mg?####" on a mount that names its product (":GVP#"), for up to
    /// 9999 ms; otherwise, or for longer pulses, a move at the guide speed
    /// that the driver stops at the first call after the pulse's end.
    /// Refused while an axis moves.
    bool PulseGuide(int direction, int milliseconds, int timeout);
    /// Ends a pulse the driver times that is due within a quarter second by
    /// waiting for it, so a host that polls sees it end on time.
    bool IsPulseGuiding(bool& guiding, int timeout);
    bool GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond, int timeout);
    /// Tracking as this driver last set it (on at the connection), off
    /// while parked: LX200 has no reading of it.
    bool Tracking(bool& on, int timeout);
    /// ":Te#" / ":Td#" (OnStep and its kin); a mount that leaves them
    /// unanswered has no tracking switch for the rest of the session.
    bool SetTracking(bool on, int timeout);
    std::vector<int> TrackingRates() const { return lx200::TrackingRates(); }
    /// The rate this driver last set (sidereal at the connection).
    bool TrackingRate(int& rate, int timeout);
    bool SetTrackingRate(int rate, int timeout);
    /// ":pS#" -> "East#" / "West#"; a mount that leaves it unanswered has no
    /// pier side for the rest of the session.
    bool PierSide(int& side, int timeout);
    /// Sends the stop of each guide move whose time is up.
    void EndDueGuides(int timeout);

    std::optional<Precision> precision() const { return precision_; }

  private:
    struct Target {
        double raDegrees;
        double decDegrees;
    };

    /// Whether a complete reply has the shape its command gives it.
    using Fits = bool (*)(std::string_view);

    /// What came back from one exchange.
    struct Answer {
        std::optional<drivers::ReadOutcome> read;  // nothing: the command did not go out
        std::string reply;                         // what was read, even in part
        bool fits = false;                         // complete and of the expected shape
        /// The mount said nothing at all before the time-out.
        bool Silent() const { return read == drivers::ReadOutcome::TimedOut && reply.empty(); }
    };

    /// The one exchange with the mount, and the owner of the line's trust:
    /// on a line not trusted it first brings the mount back in step
    /// (Resynchronise), then sends `command` and reads its reply as
    /// `framing` says, within the time-out or `windowMilliseconds` when that
    /// is shorter. A reply that is missing, cut short, refused by `fits` or
    /// followed by more bytes costs the line's trust, and fails.
    Answer Exchange(std::string_view command, Framing framing, int timeout, Fits fits = nullptr,
                    std::optional<int> windowMilliseconds = std::nullopt);
    /// Asks `letters` and reads the angle in its reply, framed by `framing`,
    /// with `parse`.
    template <std::optional<double> (*Parse)(std::string_view)>
    std::optional<double> AskAngle(std::string_view letters, Framing framing, int timeout,
                                   std::string& reply);
    /// Sends a setter and answers whether the mount took it ('1').
    bool Set(const std::string& command, int timeout);
    /// Sends ":SC" and answers whether the mount took the date.
    bool DateTaken(const std::string& command, int timeout);
    /// On a line not trusted: waits for it to go quiet, then, for a mount
    /// that answered ":Gc#" at the connection check, asks ":Gc#" and throws
    /// away every reply before its answer. True when the next reply will be
    /// the answer to the next command.
    bool Resynchronise(int timeout);
    bool RefreshPrecision(int timeout);
    /// Asks `letters` and reads its reply, through '#', with `parse`.
    template <class Value, std::optional<Value> (*Parse)(std::string_view)>
    std::optional<Value> AskText(std::string_view letters, int timeout);
    /// The mount's zone (":GG#"), minutes east of UTC.
    std::optional<int> ReadZone(int timeout);
    void ProbeClockFormat(int timeout, int probeMilliseconds);
    void ProbeAltAz(int timeout, int probeMilliseconds);
    static bool IsPosition(double raDegrees, double decDegrees);
    bool SendTarget(const Target& target, int timeout);
    bool SyncOnTarget(const Target& target, int timeout);
    std::string Cmd(std::string_view letters, std::string_view argument = {}) const;
    /// Reads ":D#" (see IsSlewing).
    bool ReadDistanceBars(bool& slewing, int timeout);
    /// Whether the mount names its product (":GVP#", asked once).
    bool NamesProduct(int timeout);
    /// Sends a command without a reply through the one exchange.
    bool Send(std::string_view letters, int timeout);
    /// Sends a stop without a reply at once, even on a line not trusted.
    bool SendStop(std::string_view letters);
    /// Stops both directions of `axis`.
    bool StopAxis(int axis);
    /// Stops every move and guide pulse before a goto or park (":Q#").
    bool StopMotion();
    /// Whether the last goto may still run: asks ":D#" when it can.
    bool GotoUnderway(int timeout);
    /// Asks what not every mount answers (":Te#", ":pS#"): the first time
    /// within the connection check's probe window; once a mount has left it unanswered
    /// (`answered` false) nothing more goes out. The answer when it fits.
    std::optional<Answer> AskOptional(std::optional<bool>& answered, std::string_view letters,
                                      Framing framing, Fits fits, int timeout);
    /// Starts a move of `axis` toward `positive` at `speed`.
    bool StartMove(int axis, bool positive, Speed speed, int timeout);

    Lx200Settings settings_;
    drivers::LineTrust line_;
    bool answersAltAz_ = false;
    bool answersClockFormat_ = false;  // ":Gc#", the probe that resynchronises
    std::optional<Precision> precision_;
    std::optional<Target> target_;
    std::optional<int> utcOffsetMinutes_;
    bool answersDistanceBars_ = true;   // until ":D#" goes unanswered
    std::optional<bool> namesProduct_;  // what ":GVP#" told, once asked
    drivers::ParkProgress park_;
    drivers::MotionState motion_;
    bool tracking_ = true;
    int trackingRate_ = VELNO_TRACK_SIDEREAL;
    std::optional<bool> switchesTracking_;  // ":Te#"/":Td#" answered, once asked
    std::optional<bool> answersPierSide_;   // ":pS#" answered, once asked
    /// How long a question not every mount answers gets the first time: set
    /// at the connection check from how fast the mount answered.
    int probeMilliseconds_ = 1000;
};

}  // namespace velno::lx200
