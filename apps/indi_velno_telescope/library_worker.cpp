#include "library_worker.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velno_indi {

struct Job {
    std::function<int()> call;
    bool done = false;
    int value = 0;
};

// Lives as long as the worker thread or the device, whichever is longer.
struct LibraryWorker::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<Job> next;  // handed over, not yet taken
    bool busy = false;          // a job is waiting or running
    bool stop = false;
};

LibraryWorker::LibraryWorker(std::chrono::milliseconds limit)
    : shared_(std::make_shared<Shared>()), limit_(limit) {
    std::thread(
        [](std::shared_ptr<Shared> shared) {
            for (;;) {
                std::shared_ptr<Job> job;
                {
                    std::unique_lock<std::mutex> hold(shared->lock);
                    shared->changed.wait(hold, [&] { return shared->stop || shared->next; });
                    if (!shared->next) {
                        return;
                    }
                    job = std::move(shared->next);
                }
                const int value = job->call();
                std::lock_guard<std::mutex> hold(shared->lock);
                job->value = value;
                job->done = true;
                shared->busy = false;
                shared->changed.notify_all();
            }
        },
        shared_)
        .detach();
}

LibraryWorker::~LibraryWorker() {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->stop = true;
    shared_->changed.notify_all();
}

LibraryWorker::Result LibraryWorker::Run(std::function<int()> call) {
    std::unique_lock<std::mutex> hold(shared_->lock);
    if (shared_->busy) {
        return {Outcome::StillStuck, 0};
    }
    auto job = std::make_shared<Job>();
    job->call = std::move(call);
    shared_->next = job;
    shared_->busy = true;
    shared_->changed.notify_all();
    if (!shared_->changed.wait_for(hold, limit_, [&] { return job->done; })) {
        return {Outcome::TimedOut, 0};
    }
    return {Outcome::Returned, job->value};
}

bool LibraryWorker::Stuck() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->busy;
}

}  // namespace velno_indi
