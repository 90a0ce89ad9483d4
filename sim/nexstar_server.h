// A NexStar-speaking mount: answers the hand-controller command set (version
// 4.21, an aligned German equatorial mount) on top of the mount model.
//
// Motion through the pass-through motor commands, as INDI's Celestron
// driver sends them: fixed speeds 1-9 (0x24 positive, 0x25 negative, 0
// stops), variable rates in quarter arcseconds a second (0x06/0x07, whose
// 0xFFFF/0xFFFE/0xFFFD on the RA motor set the sidereal, solar and lunar
// tracking rate), guide pulses (0x26, a signed percentage of the sidereal
// rate and centiseconds; 0x27 asks whether one runs) and the guide rate
// (0x46 sets, 0x47 reads, 255 = the sidereal rate). "Positive" is west
// (lower right ascension) on the RA motor, and on the Dec motor north while
// the telescope looks east of the meridian, south while it looks west (a
// German mount's Dec axis turns round with a meridian flip).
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
    /// A motor command of a pass-through frame to the RA (0x10) or Dec
    /// (0x11) motor; the reply's body of `replyLength` bytes.
    std::string MotorCommand(unsigned char destination, unsigned char message,
                             std::string_view data, size_t replyLength);
    void FixedRateMove(Axis axis, bool positive, unsigned char rate);
    void VariableRateMove(Axis axis, bool positive, unsigned int quarterArcseconds);
    void StopAxis(Axis axis);
    /// +1 where the motor's positive way raises the axis's coordinate.
    double MotorSign(Axis axis) const;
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
