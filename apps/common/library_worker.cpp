// The library's one calling thread and its job queue.
#include "library_worker.h"

#include "velno/telescope.h"

namespace velno::programs {

// Shared by the queue and a waiting Run, so it survives whichever lets go first. Its state changes
// only under mutex_, from Queued to Running to Done, or from Queued to Withdrawn.
struct LibraryWorker::Task {
    enum class State { Queued, Running, Done, Withdrawn };
    Job job;
    State state = State::Queued;
    std::condition_variable done;
};

LibraryWorker::LibraryWorker(Job setUp) {
    thread_ = std::thread([this, setUp] { Loop(setUp); });
    std::unique_lock<std::mutex> lock(mutex_);
    // Loop sets telescope_ only after setUp returns, so no job can be queued before then.
    wake_.wait(lock, [this] { return telescope_ != nullptr; });
}

CTelescope& LibraryWorker::Telescope() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return *telescope_;
}

LibraryWorker::~LibraryWorker() {
    // After an explicit Stop this returns at once, and the earlier tearDown stands.
    Stop([](CTelescope&) {});
}

void LibraryWorker::Stop(Job tearDown) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
        tearDown_ = std::move(tearDown);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // Joined without the mutex, which Loop needs to finish. A job must not call Stop, as a
        // thread cannot join itself.
        thread_.join();
    }
}

void LibraryWorker::Loop(Job setUp) {
    CTelescope telescope;
    setUp(telescope);
    std::unique_lock<std::mutex> lock(mutex_);
    telescope_ = &telescope;
    wake_.notify_all();
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested before the queue, so a stop overtakes waiting jobs but lets a running one end.
        if (stopping_) {
            break;
        }
        std::shared_ptr<Task> task = queue_.front();
        queue_.pop_front();
        if (task->state == Task::State::Withdrawn) {
            continue;
        }
        task->state = Task::State::Running;
        running_ = true;
        // Released during the job so that Run, Post and Busy are not held up by a slow driver
        // call.
        lock.unlock();
        task->job(telescope);
        lock.lock();
        running_ = false;
        task->state = Task::State::Done;
        task->done.notify_all();
    }
    // Wakes callers still waiting in Run, which then return false without sitting out their time.
    for (const auto& task : queue_) {
        task->state = Task::State::Withdrawn;
        task->done.notify_all();
    }
    queue_.clear();
    Job tearDown = std::move(tearDown_);
    lock.unlock();
    if (tearDown) {
        tearDown(telescope);
    }
}

bool LibraryWorker::Run(Job job, std::chrono::milliseconds wait) {
    auto task = std::make_shared<Task>();
    task->job = std::move(job);
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        return false;
    }
    queue_.push_back(task);
    wake_.notify_all();
    const bool ended = task->done.wait_for(lock, wait, [&] {
        return task->state == Task::State::Done || task->state == Task::State::Withdrawn;
    });
    // Only marked here; Loop discards it on reaching it. With a 500 ms wait, a job started at 400
    // ms and lasting 300 ms gives false yet runs on.
    if (!ended && task->state == Task::State::Queued) {
        task->state = Task::State::Withdrawn;
    }
    return task->state == Task::State::Done;
}

void LibraryWorker::Post(Job job) {
    auto task = std::make_shared<Task>();
    task->job = std::move(job);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        return;
    }
    queue_.push_back(task);
    wake_.notify_all();
}

bool LibraryWorker::Busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

}  // namespace velno::programs
