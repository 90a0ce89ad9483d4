// Telling the user what an Alpaca device said: through the host's own
// message display (the one the library shows its messages with), or on
// standard error for a host that registered none.
#pragma once

#include <string>

namespace velno::alpaca {

/// Shows `text` as an error message.
void ShowDriverError(const std::string& text);

/// Reports what a device says, at most once in a row for the same text
/// where the host asks the same thing over and over (position reads), and
/// every time for the operations a user commands.
class ErrorReporter {
  public:
    /// An operation the user commanded: always shown.
    void Command(const std::string& text) { ShowDriverError(text); }
    /// A poll: shown when it differs from the last poll's failure.
    void Poll(const std::string& text);
    /// A poll succeeded: its next failure is news again.
    void PollSucceeded() { lastPollError_.clear(); }

  private:
    std::string lastPollError_;
};

}  // namespace velno::alpaca
