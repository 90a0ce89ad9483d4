#include "config/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velno {
namespace {

struct Completion {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

}  // namespace

bool CallWithin(std::function<void()> call, std::chrono::milliseconds limit) {
    auto completion = std::make_shared<Completion>();
    std::thread worker([completion, call = std::move(call)] {
        call();
        std::lock_guard<std::mutex> hold(completion->lock);
        completion->done = true;
        completion->changed.notify_all();
    });
    // Detached: a call that never returns must not hold the caller, nor the
    // process at its end.
    worker.detach();
    std::unique_lock<std::mutex> hold(completion->lock);
    return completion->changed.wait_for(hold, limit, [&] { return completion->done; });
}

}  // namespace velno
