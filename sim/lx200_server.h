// An LX200-speaking mount: answers the command set on top of the mount model,
// like an Autostar-class hand controller (ACK 'P' for a polar mount, slew bar
// 0x7F in the `:D#` reply, `:GVP#` and friends answered, `:hP#` parks).
#pragma once

#include <string>
#include <string_view>

#include "sim/lx200_codec.h"
#include "sim/mount.h"
#include "sim/protocol_server.h"

namespace velno::sim {

class Lx200Server : public ProtocolServer {
  public:
    /// `mount` must outlive the server. The target starts at the mount's
    /// power-up position, as on a hand controller.
    explicit Lx200Server(Mount& mount, lx200::Precision precision = lx200::Precision::kHigh);

    std::string Receive(std::string_view bytes) override;
    void NewClient() override { framer_ = lx200::Framer(); }
    /// The reply to one frame ("" for commands that answer nothing).
    std::string Handle(const lx200::Frame& frame);

    lx200::Precision precision() const { return precision_; }

  private:
    std::string HandleGet(std::string_view command);
    std::string HandleSet(std::string_view command);
    std::string Goto();
    std::string SetLocalTime(std::string_view text);
    std::string SetLocalDate(std::string_view text);
    std::string SetUtcOffset(std::string_view text);
    /// `:AP# :AA# :AL#` and `:TQ# :TL# :TS#`; false for other commands.
    bool HandleTracking(std::string_view command);
    std::string TrackingFrequency() const;
    std::string Status() const;

    Mount& mount_;
    lx200::Precision precision_;
    lx200::Framer framer_;
    Equatorial target_;
    /// The alignment mode as the ACK reply names it: 'P' polar, 'A' alt-az,
    /// 'L' land (tracking off).
    char alignment_ = 'P';
    /// The rate `:TQ# :TL# :TS#` chose; it runs unless the mode is land.
    TrackingRate rate_ = TrackingRate::kSidereal;
};

}  // namespace velno::sim
