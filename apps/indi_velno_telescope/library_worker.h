// The thread that makes the device's library calls, so that a driver stuck
// in a call never holds up libindi's event loop.
//
// Each call is handed to the worker and waited for a bounded time. A call
// that does not return in time is given up on (the caller hears nothing and
// tells the client); it keeps the worker, and every later call fails at once
// until it returns. The worker owns everything it touches through the
// call's own captures, so a call given up on can finish safely later.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velno_indi {

class LibraryWorker {
  public:
    explicit LibraryWorker(std::chrono::milliseconds limit);
    /// Ends the worker; one stuck in a call is left to it.
    ~LibraryWorker();
    LibraryWorker(const LibraryWorker&) = delete;
    LibraryWorker& operator=(const LibraryWorker&) = delete;

    enum class Outcome { Returned, TimedOut, StillStuck };
    struct Result {
        Outcome outcome;
        int value;  // the call's answer when it returned, 0 otherwise
    };

    /// Runs `call` on the worker and waits at most the limit.
    Result Run(std::function<int()> call);

    /// True while a call given up on has not returned.
    bool Stuck() const;

    std::chrono::milliseconds Limit() const { return limit_; }

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds limit_;
};

}  // namespace velno_indi
