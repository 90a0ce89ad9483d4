// The driver's copy of the server's properties.
#include "property_mirror.h"

#include <algorithm>

namespace velno::indi {

const PropertySnapshot* MirrorView::Find(const std::string& device, const std::string& name) const {
    auto found = properties_.find({device, name});
    return found == properties_.end() ? nullptr : &found->second;
}

std::size_t MirrorView::PropertyCount(const std::string& device) const {
    std::size_t count = 0;
    for (const auto& entry : properties_) {
        count += entry.first.first == device ? 1 : 0;
    }
    return count;
}

void PropertyMirror::Store(const std::string& device, const std::string& name,
                           PropertySnapshot snapshot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) {
            devices_.push_back(device);
        }
        snapshot.generation = ++generation_;
        properties_[{device, name}] = std::move(snapshot);
    }
    changed_.notify_all();
}

void PropertyMirror::Remove(const std::string& device, const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        properties_.erase({device, name});
    }
    changed_.notify_all();
}

void PropertyMirror::RemoveDevice(const std::string& device) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = properties_.begin(); it != properties_.end();) {
            it = it->first.first == device ? properties_.erase(it) : std::next(it);
        }
        devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
    }
    changed_.notify_all();
}

void PropertyMirror::ServerUp() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serverUp_ = true;
    }
    changed_.notify_all();
}

void PropertyMirror::ServerLost() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serverUp_ = false;
    }
    changed_.notify_all();
}

void PropertyMirror::PingAnswered(const std::string& uid) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answeredPings_.insert(uid);
    }
    changed_.notify_all();
}

void PropertyMirror::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    properties_.clear();
    devices_.clear();
    answeredPings_.clear();
    serverUp_ = false;
}

bool PropertyMirror::WaitUntil(Deadline deadline,
                               const std::function<bool(const MirrorView&)>& ready) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return ready(View()) || !serverUp_; }) &&
           ready(View());
}

void PropertyMirror::Read(const std::function<void(const MirrorView&)>& read) const {
    std::lock_guard<std::mutex> lock(mutex_);
    read(View());
}

std::optional<PropertySnapshot> PropertyMirror::Find(const std::string& device,
                                                     const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = properties_.find({device, name});
    if (found == properties_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool PropertyMirror::IsServerUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serverUp_;
}

bool PropertyMirror::WaitForPing(const std::string& uid, Deadline deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool answered = changed_.wait_until(
        lock, deadline, [&] { return answeredPings_.count(uid) != 0 || !serverUp_; });
    const bool seen = answeredPings_.erase(uid) != 0;
    return answered && seen;
}

}  // namespace velno::indi
