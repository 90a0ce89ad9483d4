// telescopectl paddle: a hand paddle at the terminal. An arrow key starts
// a move (up north, down south, left east, right west: the sky as seen with
// north up), the same arrow again or space stops it, 1-4 pick the rate
// (guide, centering, find, max), q ends; the position, the rate and the
// motion are shown live. A terminal reports no key release, so a move runs
// until it is stopped, not while a key is held.
#pragma once

#include "commands.h"
#include "paddle_keys.h"
#include "paddle_terms.h"

namespace telescopectl {

/// What the paddle does on each key, without a telescope: which axis moves
/// which way, at which named rate.
class PaddleState {
  public:
    /// -1, 0 (still) or +1 per axis, in the axis's positive sense (north,
    /// east).
    int Sense(int axis) const { return sense_[axis]; }
    velno::paddle::NamedRate Rate() const { return rate_; }
    bool Quitting() const { return quitting_; }

    /// Takes a key; true when the motion or the rate changed (the axes
    /// then move as Sense and Rate now say).
    bool Press(PaddleKey key);

  private:
    bool Toggle(int axis, int sense);

    int sense_[2] = {0, 0};
    velno::paddle::NamedRate rate_ = velno::paddle::NamedRate::Centering;
    bool quitting_ = false;
};

int RunPaddle(Session& s);

}  // namespace telescopectl
