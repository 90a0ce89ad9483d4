// Telling the user what an Alpaca device said: through the host's own
// message display (the one the library shows its messages with), or on
// standard error for a host that registered none.
#pragma once

#include <map>
#include <string>

namespace velno::alpaca {

/// Shows `text` as an error message.
void ShowDriverError(const std::string& text);

/// Reports what a device says: every time for the operations a user
/// commands, and once per failure for what the host asks over and over
/// (position reads, the slewing state), which would otherwise put up a
/// message at every poll.
class ErrorReporter {
  public:
    /// An operation the user commanded: always shown.
    void Command(const std::string& text) { ShowDriverError(text); }
    /// A poll of `topic` (one reading, however many requests it takes)
    /// failed for `reason`: `text` is shown unless the topic's last poll
    /// already failed for the same reason. The reason leaves out what
    /// changes from poll to poll (a drifting value), so one fault is one
    /// message.
    void Poll(const std::string& topic, const std::string& reason, const std::string& text);
    /// The same, the text being its own reason.
    void Poll(const std::string& topic, const std::string& text) { Poll(topic, text, text); }
    /// A poll of `topic` succeeded: its next failure is news again.
    void PollSucceeded(const std::string& topic) { failingPolls_.erase(topic); }

  private:
    std::map<std::string, std::string> failingPolls_;  // topic -> reason shown
};

}  // namespace velno::alpaca
