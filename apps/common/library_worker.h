// The one thread that calls the library, for the programs that serve a
// CTelescope to clients (velno-alpaca answers requests on many threads,
// indi_velno_telescope on libindi's event loop, which a stuck driver must
// never hold up). The library wants every CTelescope member that reaches the
// driver called from one thread: each request hands its library calls to
// this worker as a job and waits for the result for a bounded time. Jobs run
// one at a time in the order they came, so calls into the library are
// serialised, and a request whose job has not started when its wait ends
// takes it back, so a slow mount never builds a queue of calls nobody waits
// for. A job that started and was not waited for to its end keeps the
// worker (Busy) until it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "velno/telescope.h"

namespace velno::programs {

class LibraryWorker {
  public:
    using Job = std::function<void(CTelescope&)>;
    using Clock = std::chrono::steady_clock;

    /// Starts the thread, which constructs the CTelescope and runs `setUp`
    /// on it (LoadDefaults and the like) before any job; returns when that
    /// is done.
    explicit LibraryWorker(Job setUp);
    /// Runs `tearDown` (closing the session) after the last job, then ends
    /// the thread; jobs still queued are dropped.
    void Stop(Job tearDown);
    ~LibraryWorker();
    LibraryWorker(const LibraryWorker&) = delete;
    LibraryWorker& operator=(const LibraryWorker&) = delete;

    /// Queues `job` and waits until it has run or `wait` has passed. True
    /// when it ran to its end in time. A job that had not started by then is
    /// withdrawn and never runs; one that had started runs to its end
    /// unobserved (whatever it writes must be owned by the job).
    bool Run(Job job, std::chrono::milliseconds wait);
    /// Queues `job` without waiting for it.
    void Post(Job job);

    /// Runs `call` on the worker and answers its result, or nothing when it
    /// did not end within `wait`.
    template <class Result>
    std::optional<Result> Call(std::function<Result(CTelescope&)> call,
                               std::chrono::milliseconds wait) {
        auto result = std::make_shared<std::optional<Result>>();
        if (!Run([call, result](CTelescope& telescope) { *result = call(telescope); }, wait)) {
            return std::nullopt;
        }
        return *result;
    }

    /// True while a job runs.
    bool Busy() const;

    /// The worker's CTelescope, for the members the library answers from
    /// what it already knows without calling the driver (the Can… answers,
    /// IsConnected), asked from the program's own thread between jobs.
    CTelescope& Telescope() const;

  private:
    struct Task;
    void Loop(Job setUp);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Task>> queue_;
    bool stopping_ = false;
    bool running_ = false;
    CTelescope* telescope_ = nullptr;  // the thread's own, once set up
    Job tearDown_;
    std::thread thread_;
};

}  // namespace velno::programs
