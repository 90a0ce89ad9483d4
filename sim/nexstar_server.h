// A NexStar-speaking mount: answers the hand-controller command set (version
// 4.21, an aligned German equatorial mount) on top of the mount model.
//
// The hand controller has no park command: a client parks by a goto to the
// park axis position (`b`) and then turning tracking off (`T` 0), and
// unparks by turning tracking back on.
#pragma once

#include <string>
#include <string_view>

#include "sim/mount.h"
#include "sim/nexstar_codec.h"
#include "sim/protocol_server.h"

namespace velno::sim {

class NexStarServer : public ProtocolServer {
  public:
    /// `mount` must outlive the server.
    explicit NexStarServer(Mount& mount);

    std::string Receive(std::string_view bytes) override;
    void NewClient() override { framer_ = nexstar::Framer(); }
    /// The reply to one whole command (letter and arguments); "" when the
    /// handset would stay silent.
    std::string Handle(std::string_view command);

  private:
    std::string Position(bool precise) const;
    std::string AltAzPosition(bool precise) const;
    std::string GotoRaDec(std::string_view arguments, bool precise);
    std::string GotoAltAz(std::string_view arguments, bool precise);
    std::string SyncRaDec(std::string_view arguments, bool precise);
    std::string PassThrough(std::string_view arguments);
    std::string SetTracking(char mode);
    std::string Tracking() const;
    std::string PierSide() const;
    std::string Time() const;
    std::string SetTime(std::string_view arguments);
    std::string SetLocation(std::string_view arguments);

    Mount& mount_;
    nexstar::Framer framer_;
    /// The tracking mode `T` last chose other than off (1 alt-az, 2 EQ
    /// north, 3 EQ south); `t` answers it while the mount tracks.
    char trackingMode_;
    bool daylightSaving_ = false;
};

}  // namespace velno::sim
