// A Sky-Watcher motor controller on the line: answers the published
// motor-controller command set over a MotorController. Errors as the
// controller gives them: an unknown command (!0), a frame of the wrong
// length (!1), a motion setting while the axis runs (!2), a byte that is no
// hex digit or axis (!3), a start before the motors were initialised (!4).
#pragma once

#include <string>
#include <string_view>

#include "sim/protocol_server.h"
#include "sim/skywatcher_codec.h"
#include "sim/skywatcher_motors.h"

namespace velno::sim {

class SkyWatcherServer : public ProtocolServer {
  public:
    /// `controller` must outlive the server.
    explicit SkyWatcherServer(skywatcher::MotorController& controller);

    std::string Receive(std::string_view bytes) override;
    void NewClient() override { framer_ = skywatcher::Framer(); }
    /// The reply to one frame (without ':' and CR).
    std::string Handle(std::string_view frame);

  private:
    std::string Query(const skywatcher::Command& command, skywatcher::MotorAxis& axis) const;
    std::string Set(const skywatcher::Command& command, skywatcher::MotorAxis& axis);
    std::string SetMode(std::string_view digits, skywatcher::MotorAxis& axis);
    std::string ForEachAxis(const skywatcher::Command& command);

    skywatcher::MotorController& controller_;
    skywatcher::Framer framer_;
    int guideRate_ = 2;  // `:P`, 0..4
};

}  // namespace velno::sim
