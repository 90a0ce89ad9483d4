// One session with a NexStar hand controller over the library's serial link.
// Every exchange has a fixed reply length, so VelnoExecuteBinaryCommand
// serves them all, bounded by the session's time-out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nexstar/nexstar_protocol.h"

namespace velno::nexstar {

class NexStarMount {
  public:
    /// Checks the echo ("Kx" -> "x#") and learns the firmware version, which
    /// decides between precise and 16-bit commands.
    bool Connect(int timeout);
    bool ReadRightAscensionDeclination(double& raDegrees, double& decDegrees);
    /// Altitude and azimuth in degrees (the mount answers azimuth first).
    bool ReadAltitudeAzimuth(double& altDegrees, double& azDegrees);
    /// 1 slewing (or already there), -1 the hand controller ignored the
    /// target (it does so, silently, for targets past its slew limits),
    /// 0 any other failure, including a mount that is not aligned.
    int Slew(double raDegrees, double decDegrees);
    /// Syncs on the target of the last slew of this session (firmware 4.10+).
    bool Sync();
    bool SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes);
    bool SetClock();

    const Version& version() const { return version_; }

  private:
    struct Target {
        double raDegrees;
        double decDegrees;
    };

    bool Exchange(std::string_view command, int replyLength, std::string& reply);
    bool ExchangeForHash(std::string_view command);
    bool ReadVersion(int timeout);
    std::optional<bool> AskFlag(char letter);
    bool Precise() const {
        return version_.AtLeast(kPreciseRaDecVersion.major, kPreciseRaDecVersion.minor);
    }

    Version version_;
    std::optional<Target> target_;
    std::optional<int> utcOffsetMinutes_;
};

}  // namespace velno::nexstar
