#include "paddle.h"

#include <cmath>
#include <optional>
#include <sstream>

#include "angles.h"
#include "sky_commands.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace telescopectl {

bool PaddleState::Toggle(int axis, int sense) {
    sense_[axis] = sense_[axis] == sense ? 0 : sense;
    return true;
}

bool PaddleState::Press(PaddleKey key) {
    using velno::paddle::NamedRate;
    switch (key) {
        case PaddleKey::Up:
            return Toggle(VELNO_AXIS_SECONDARY, 1);
        case PaddleKey::Down:
            return Toggle(VELNO_AXIS_SECONDARY, -1);
        case PaddleKey::Left:
            return Toggle(VELNO_AXIS_PRIMARY, 1);  // east: increasing RA
        case PaddleKey::Right:
            return Toggle(VELNO_AXIS_PRIMARY, -1);
        case PaddleKey::Stop: {
            const bool moving = sense_[0] != 0 || sense_[1] != 0;
            sense_[0] = sense_[1] = 0;
            return moving;
        }
        case PaddleKey::Rate1:
        case PaddleKey::Rate2:
        case PaddleKey::Rate3:
        case PaddleKey::Rate4: {
            const auto rate =
                static_cast<NamedRate>(static_cast<int>(key) - static_cast<int>(PaddleKey::Rate1));
            const bool changed = rate != rate_;
            rate_ = rate;
            return changed;
        }
        case PaddleKey::Quit:
            quitting_ = true;
            return false;
    }
    return false;
}

namespace {

using velno::paddle::ChooseRate;
using velno::paddle::RateRequest;

constexpr double kKeyWaitSeconds = 0.05;
constexpr double kRedrawSeconds = 0.5;

const char* SenseName(int axis, int sense) {
    if (sense == 0) {
        return nullptr;
    }
    if (axis == VELNO_AXIS_SECONDARY) {
        return sense > 0 ? "north" : "south";
    }
    return sense > 0 ? "east" : "west";
}

class Paddle {
  public:
    explicit Paddle(Session& s) : s_(s) {}

    // Brings each axis to what the state says; false when the telescope
    // refused (the state is then set back to still on that axis).
    bool Apply() {
        bool ok = true;
        for (int axis : {VELNO_AXIS_PRIMARY, VELNO_AXIS_SECONDARY}) {
            const int sense = state.Sense(axis);
            const std::optional<double> speed =
                sense == 0 ? std::optional<double>(0.0) : SpeedOn(axis);
            if (!speed || s_.telescope.MoveAxis(axis, sense * *speed) != 1) {
                note_ = "the telescope did not take the move";
                state.Press(PaddleKey::Stop);
                ok = false;
            }
        }
        return ok;
    }

    void StopAll() {
        for (int axis : {VELNO_AXIS_PRIMARY, VELNO_AXIS_SECONDARY}) {
            s_.telescope.MoveAxis(axis, 0.0);
        }
    }

    void Redraw() {
        std::ostringstream line;
        double ra = 0.0;
        double dec = 0.0;
        if (s_.telescope.CanGetRADec() != 0 && s_.telescope.GetRADec(ra, dec) == 1) {
            line << FormatPosition(RadiansToHours(ra), RadiansToDegrees(dec));
        } else {
            line << "(position unknown)";
        }
        line << "   rate " << velno::paddle::RateName(state.Rate());
        if (auto speed = SpeedOn(VELNO_AXIS_SECONDARY)) {
            line.precision(3);
            line << " (" << *speed << " deg/s)";
        }
        const char* ns = SenseName(VELNO_AXIS_SECONDARY, state.Sense(VELNO_AXIS_SECONDARY));
        const char* ew = SenseName(VELNO_AXIS_PRIMARY, state.Sense(VELNO_AXIS_PRIMARY));
        line << "   " << (ns || ew ? "moving" : "stopped");
        for (const char* name : {ns, ew}) {
            if (name != nullptr) {
                line << " " << name;
            }
        }
        if (!note_.empty()) {
            line << "   (" << note_ << ")";
            note_.clear();
        }
        s_.out << "\r\x1b[K" << line.str() << std::flush;
    }

    PaddleState state;

  private:
    std::optional<double> SpeedOn(int axis) {
        const auto ranges = AxisRanges(s_.telescope, axis);
        return ranges ? ChooseRate(RateRequest{state.Rate(), 0.0}, *ranges) : std::nullopt;
    }

    Session& s_;
    std::string note_;
};

}  // namespace

int RunPaddle(Session& s) {
    if (s.telescope.CanMoveAxis() == 0) {
        return Unsupported(s, "move at a rate");
    }
    std::string why;
    const std::unique_ptr<KeyReader> keys = KeyReader::Open(why);
    if (!keys) {
        s.err << "telescopectl: " << why << "\n";
        return kExitFailed;
    }
    s.out << "Hand paddle: arrows move (up north, down south, left east, right west; the same "
             "arrow again stops), space stops, 1-4 rate (guide, centering, find, max), q ends.\n";
    Paddle paddle(s);
    SteadyClock clock;
    double nextRedraw = 0.0;
    while (!paddle.state.Quitting() && !Stopping(s)) {
        bool changed = false;
        for (PaddleKey key : keys->Read(kKeyWaitSeconds)) {
            changed = paddle.state.Press(key) || changed;
        }
        if (changed) {
            paddle.Apply();
            nextRedraw = 0.0;
        }
        if (clock.Now() >= nextRedraw) {
            paddle.Redraw();
            nextRedraw = clock.Now() + kRedrawSeconds;
        }
    }
    paddle.StopAll();
    s.out << "\r\x1b[KStopped.\n" << std::flush;
    return Stopping(s) ? kExitInterrupted : kExitOk;
}

}  // namespace telescopectl
