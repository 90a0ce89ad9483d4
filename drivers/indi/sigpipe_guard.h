// Writing to a server that has gone away raises SIGPIPE, whose default
// action ends the whole host process, and libindi writes without asking
// the system not to. The driver must not change the host's signal
// handling, so it blocks SIGPIPE only in the calling thread for the length
// of a call into libindi and discards one that the call raised. A thread
// libindi starts meanwhile inherits the block.
#pragma once

namespace velno::indi {

class SigpipeGuard {
  public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  private:
    bool wasPending_ = false;
    bool wasBlocked_ = false;
};

}  // namespace velno::indi
