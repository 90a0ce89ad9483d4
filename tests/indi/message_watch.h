// Test support: an INDI client of our own on a plain socket that keeps every
// message the server passes on for one device, so that tests can check what
// a client's log shows.
#pragma once

#include <string>

namespace velno::test {

class MessageWatch {
  public:
    /// Connects to the server on 127.0.0.1:`port` and asks for `device`'s
    /// properties, which subscribes it to the device's messages.
    MessageWatch(int port, const std::string& device);
    ~MessageWatch();
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    /// True once a message containing `text` has arrived (within `seconds`).
    bool WaitFor(const std::string& text, double seconds = 10);
    /// True once an update of `property` in `state` ("Alert", "Ok"...) has
    /// arrived (within `seconds`). Unlike asking the server for the current
    /// value, this sees a state that the next poll of the device replaces.
    bool WaitForState(const std::string& property, const std::string& state, double seconds = 10);
    /// The texts of the messages so far, one a line.
    std::string Messages();

  private:
    void Drain(double seconds);

    int fd_ = -1;
    std::string received_;
};

}  // namespace velno::test
