// An event that stays signalled until it is reset, as the reader's
// "stopped" signal needs: a close that comes after the reader has ended
// must find it signalled, however late it looks.
#pragma once

#include <condition_variable>
#include <mutex>

namespace velno {

class ManualResetEvent {
  public:
    explicit ManualResetEvent(bool signalled) : signalled_(signalled) {}

    void Set() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }
    /// Waits without a time limit until the event is signalled.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return signalled_; });
    }
    bool IsSet() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return signalled_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
};

}  // namespace velno
