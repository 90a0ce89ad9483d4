// One session with an LX200-compatible mount over the library's serial link.
// Every method bounds each of its waits by the time-out it is given (tenths
// of a second) and answers false, or -1 for a refused slew, without retrying.
// After a reply that did not come in time or came in the wrong shape, the
// next command waits for the line to go quiet first (drivers::LineTrust).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/park_progress.h"
#include "common/reply_reader.h"
#include "lx200/lx200_protocol.h"
#include "lx200/lx200_settings.h"

namespace velno::lx200 {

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
    /// high limit), 0 any other failure.
    int Slew(double raDegrees, double decDegrees, int timeout);
    /// Syncs on the target of the last slew of this session.
    bool Sync(int timeout);
    /// Syncs on the given position (degrees, JNow): target, then ":CM#".
    bool SyncOn(double raDegrees, double decDegrees, int timeout);
    bool SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                 int timeout);
    bool SetClock(int timeout);

    /// Sends ":Q#", which stops a goto (a park on its way too).
    bool AbortSlew();
    /// Reads the distance bars ":D#". Fails at once, without a word on the
    /// line, once the mount has left ":D#" unanswered in this session.
    bool IsSlewing(bool& slewing, int timeout);
    /// Sends ":hP#" to a mount that names its product (":GVP#"): the classic
    /// LX200, which does not, has no park command and answers nothing to an
    /// unknown one, so a silent ":GVP#" means no park for the session.
    bool Park(int timeout);

    std::optional<Precision> precision() const { return precision_; }

  private:
    struct Target {
        double raDegrees;
        double decDegrees;
    };

    using Parser = std::optional<double> (*)(std::string_view);

    bool Send(std::string_view command, int timeout);
    /// Sends `command` and reads its reply through '#' within the time-out,
    /// or within `windowMilliseconds` when that is shorter.
    bool Query(std::string_view command, int timeout, std::string& reply,
               std::optional<int> windowMilliseconds = std::nullopt);
    /// As Query, but tells silence apart: nothing when the command did not go
    /// out, else how the read through '#' ended (the line's trust is lost
    /// unless it is Complete).
    std::optional<drivers::ReadOutcome> Ask(std::string_view command, int timeout,
                                            std::string& reply,
                                            std::optional<int> windowMilliseconds = std::nullopt);
    /// Asks `letters` and reads the reply with `parse`; a reply of the wrong
    /// shape costs the line's trust like a missing one.
    std::optional<double> QueryAngle(std::string_view letters, Parser parse, int timeout,
                                     std::string& reply);
    bool Set(const std::string& command, int timeout);
    /// Sends `command` and takes the first byte of its reply.
    std::optional<char> AskFirstByte(const std::string& command, int timeout);
    /// Takes a free text through `terminator` off the line.
    void TakeTextThrough(char terminator, int timeout);
    bool RefreshPrecision(int timeout);
    void ProbeAltAz(int timeout, int probeMilliseconds);
    static bool IsPosition(double raDegrees, double decDegrees);
    bool SendTarget(const Target& target, int timeout);
    bool SyncOnTarget(const Target& target, int timeout);
    bool SetDate(const std::string& command, int timeout);
    std::string Cmd(std::string_view letters, std::string_view argument = {}) const;

    Lx200Settings settings_;
    drivers::LineTrust line_;
    bool answersAltAz_ = false;
    std::optional<Precision> precision_;
    std::optional<Target> target_;
    std::optional<int> utcOffsetMinutes_;
    bool answersDistanceBars_ = true;   // until ":D#" goes unanswered
    std::optional<bool> namesProduct_;  // what ":GVP#" told, once asked
    drivers::ParkProgress park_;
};

}  // namespace velno::lx200
