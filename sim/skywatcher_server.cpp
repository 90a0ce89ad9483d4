// The motor-controller command set on the simulated axes.
#include "sim/skywatcher_server.h"

#include <optional>

namespace velno::sim {
namespace sw = skywatcher;
namespace {

// Commands that may name both axes at once ('3').
bool TakesBothAxes(char letter) {
    // These letters only return a bare "=" or an error, so one reply can stand for two axes. A
    // query's reply has room for one axis's value.
    return letter == 'F' || letter == 'J' || letter == 'K' || letter == 'L';
}

bool IsQuery(char letter) {
    // Keep this list in step with Query, whose default case answers any other letter with the
    // position, as for 'j'.
    switch (letter) {
        case 'e':
        case 'a':
        case 'b':
        case 'g':
        case 's':
        case 'f':
        case 'j':
            return true;
        default:
            return false;
    }
}

std::string StatusDigits(unsigned status) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Highest digit first, unlike the protocol's numbers: status 0x601 goes out as "601".
    return {kDigits[(status >> 8) & 0xF], kDigits[(status >> 4) & 0xF], kDigits[status & 0xF]};
}

}  // namespace

SkyWatcherServer::SkyWatcherServer(sw::MotorController& controller) : controller_(controller) {}

std::string SkyWatcherServer::Receive(std::string_view bytes) {
    std::string replies;
    // Replies are joined in the order of the frames. Bytes that complete no frame give an empty
    // string.
    for (const std::string& frame : framer_.Feed(bytes)) {
        replies += Handle(frame);
    }
    return replies;
}

std::string SkyWatcherServer::Handle(std::string_view frame) {
    const sw::Parsed parsed = sw::ParseFrame(frame);
    if (!parsed.command) {
        return sw::Failure(parsed.error);
    }
    const sw::Command& command = *parsed.command;
    if (command.axis == '3') {
        return TakesBothAxes(command.letter) ? ForEachAxis(command)
                                             : sw::Failure(sw::Error::kInvalidCharacter);
    }
    // ParseFrame let through only '1' to '3' and '3' is dealt with above, so the index is 0 or 1.
    sw::MotorAxis& axis = controller_.Axis(command.axis - '1');
    return IsQuery(command.letter) ? Query(command, axis) : Set(command, axis);
}

std::string SkyWatcherServer::ForEachAxis(const sw::Command& command) {
    std::string reply;
    for (const char axis : {'1', '2'}) {
        sw::Command one = command;
        one.axis = axis;
        reply = Set(one, controller_.Axis(axis - '1'));
        // The first refusal ends the loop, and nothing is undone. For "J3" with only axis 1
        // initialised, axis 1 starts, axis 2 answers !4, and that is the whole reply. If both
        // succeed, the client gets the second axis's "=", not two replies.
        if (reply[0] == '!') {
            return reply;
        }
    }
    return reply;
}

std::string SkyWatcherServer::Query(const sw::Command& command, sw::MotorAxis& axis) const {
    const sw::MountModel& model = controller_.Model();
    switch (command.letter) {
        case 'e':
            // The firmware goes high byte first, so it is encoded byte by byte rather than with
            // EncodeNumber24: 0x0327 and mount code 0x23 give "032723".
            return sw::Ok(sw::EncodeNumber8(model.firmware >> 8) +
                          sw::EncodeNumber8(model.firmware) + sw::EncodeNumber8(model.mountCode));
        case 'a':
            return sw::Ok(sw::EncodeNumber24(static_cast<std::uint32_t>(model.stepsPerRevolution)));
        case 'b':
            return sw::Ok(sw::EncodeNumber24(model.timerFrequency));
        case 'g':
            return sw::Ok(sw::EncodeNumber8(model.highSpeedRatio));
        case 's':
            return sw::Ok(
                sw::EncodeNumber24(static_cast<std::uint32_t>(model.stepsPerWormRevolution)));
        case 'f':
            return sw::Ok(StatusDigits(axis.Status()));
        default:  // 'j'
            return sw::Ok(sw::EncodePosition(axis.Position()));
    }
}

std::string SkyWatcherServer::SetMode(std::string_view digits, sw::MotorAxis& axis) {
    // The digits are known to be hex but may be letters: 'A' - '0' is 17, which the range check
    // refuses. "21" selects kSlowGoto in reverse.
    const int mode = digits[0] - '0';
    const int direction = digits[1] - '0';
    if (mode < 0 || mode > 3 || direction < 0 || direction > 1) {
        return sw::Failure(sw::Error::kInvalidCharacter);
    }
    axis.SetMode(static_cast<sw::MotionMode>(mode), direction == 1);
    return sw::Ok();
}

std::string SkyWatcherServer::Set(const sw::Command& command, sw::MotorAxis& axis) {
    const double now = controller_.Now();
    // Axis has already advanced the motor to the present, so a goto that has reached its target
    // counts as stopped here.
    const bool running = axis.Running();
    // Every data field was checked for its length and its digits.
    const std::uint32_t number = sw::DecodeNumber(command.data).value_or(0);
    const std::int32_t position = sw::DecodePosition(command.data).value_or(0);
    switch (command.letter) {
        case 'F':
            axis.Initialise();
            return sw::Ok();
        case 'K':
        case 'L':
            axis.Stop(now);
            return sw::Ok();
        case 'J':
            if (!axis.Initialised()) {
                return sw::Failure(sw::Error::kNotInitialised);
            }
            axis.Start(now);
            return sw::Ok();
        case 'P':
            // The data is one hex digit, and letters sort above '4' in ASCII, so this one test
            // keeps guideRate_ within 0 to 4.
            if (command.data[0] > '4') {
                return sw::Failure(sw::Error::kInvalidCharacter);
            }
            guideRate_ = command.data[0] - '0';
            return sw::Ok();
        case 'O':
        case 'V':
            return sw::Ok();
        case 'M':  // the brake point: the simulated axes stop dead at the target
            return sw::Ok();
        default:
            break;
    }
    // What remains changes the motion: refused while it runs, except a new
    // step period in a speed mode (clients change tracking rates so).
    const bool periodWhileTracking = command.letter == 'I' && !axis.IsGoto();
    // Initialising, starting and stopping returned above, so they are never refused for a running
    // motor.
    if (running && !periodWhileTracking) {
        return sw::Failure(sw::Error::kMotorNotStopped);
    }
    switch (command.letter) {
        case 'G':
            return SetMode(command.data, axis);
        case 'E':
            axis.SetPosition(position);
            return sw::Ok();
        case 'S':
            axis.SetGotoTarget(position);
            return sw::Ok();
        case 'H':
            axis.SetRelativeTarget(static_cast<std::int32_t>(number));
            return sw::Ok();
        default:  // 'I'
            // The axis was moved up to now under the old period, so the new rate applies only from
            // here. SetStepPeriod turns 0 into 1, which keeps the rate's division valid.
            axis.SetStepPeriod(number);
            return sw::Ok();
    }
}

}  // namespace velno::sim
