// An LX200-speaking mount: answers the command set on top of the mount model,
// like an Autostar-class hand controller (ACK 'P' for a polar mount, slew bar
// 0x7F in the `:D#` reply, `:GVP#` and friends answered, `:hP#` parks), with
// the motion commands of the mounts that have them: the four buttons at four
// speeds, pulse guides, tracking on and off (`:Te#`/`:Td#`) and the pier
// side (`:pS#`).
#pragma once

#include <optional>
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
    /// `:Mn# :Ms# :Me# :Mw#`, `:Qn# ...`, `:Mg<d><ms>#`, `:R<speed>#`,
    /// `:Te# :Td#`, `:pS#`, `:hF# :h?#`; nullopt for other commands.
    std::optional<std::string> HandleMotion(std::string_view command);
    void Move(char direction);
    void PulseGuide(std::string_view command);
    void SelectSpeed(char speed);
    std::string EnableTracking(bool on);
    /// The rate the tracking runs at: off in land mode or when disabled.
    void ApplyTracking();
    double SpeedDegreesPerSecond() const;

    /// The speed of the direction buttons, as `:RG# :RC# :RM# :RS#` choose.
    enum class Speed { kGuide, kCentering, kFind, kMax };

    Mount& mount_;
    lx200::Precision precision_;
    lx200::Framer framer_;
    Equatorial target_;
    /// The alignment mode as the ACK reply names it: 'P' polar, 'A' alt-az,
    /// 'L' land (tracking off).
    char alignment_ = 'P';
    /// The rate `:TQ# :TL# :TS#` chose; it runs unless the mode is land.
    TrackingRate rate_ = TrackingRate::kSidereal;
    /// `:Td#` turned tracking off, `:Te#` on again.
    bool trackingEnabled_ = true;
    Speed speed_ = Speed::kMax;
};

}  // namespace velno::sim
