// One session with an LX200-compatible mount over the library's serial link.
// Every method bounds its waits by the time-out it is given (tenths of a
// second) and answers false, or -1 for a refused slew, without retrying.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lx200/lx200_protocol.h"
#include "lx200/lx200_settings.h"

namespace velno::lx200 {

class Lx200Mount {
  public:
    explicit Lx200Mount(const Lx200Settings& settings);

    /// Reads the RA (which tells the precision) and switches to high
    /// precision when the settings ask for it and the mount allows.
    bool Connect(int timeout);
    /// Degrees, JNow as the mount reports it.
    bool ReadRightAscensionDeclination(double& raDegrees, double& decDegrees, int timeout);
    bool ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout);
    /// 1 slewing, -1 refused by the mount (below the horizon or above its
    /// high limit), 0 any other failure.
    int Slew(double raDegrees, double decDegrees, int timeout);
    /// Syncs on the target of the last slew of this session.
    bool Sync(int timeout);
    bool SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                 int timeout);
    bool SetClock(int timeout);

    std::optional<Precision> precision() const { return precision_; }

  private:
    struct Target {
        double raDegrees;
        double decDegrees;
    };

    bool Query(std::string_view command, int timeout, std::string& reply);
    bool Set(const std::string& command);
    bool RefreshPrecision(int timeout);
    bool SendTarget(const Target& target, int timeout);
    bool SetDate(const std::string& command, int timeout);
    std::string Cmd(std::string_view letters, std::string_view argument = {}) const;

    Lx200Settings settings_;
    std::optional<Precision> precision_;
    std::optional<Target> target_;
    std::optional<int> utcOffsetMinutes_;
};

}  // namespace velno::lx200
