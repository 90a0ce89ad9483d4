// telescope-sim run as a child process, and a client on its pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velno::sim::test {

/// Starts telescope-sim with `arguments`, its standard input and output on
/// pipes. The destructor kills a child still running and reaps it.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    /// The first line of standard output without its newline, or nullopt
    /// when none came within `timeoutSeconds`.
    std::optional<std::string> ReadFirstLine(double timeoutSeconds = 10);
    /// Everything the child wrote to standard error so far (it must have ended).
    std::string ErrorOutput();
    void Signal(int signal);
    void CloseStandardInput();
    /// The exit status once the child ends within `timeoutSeconds`: the exit
    /// code, or 128 + signal; nullopt when it still runs (a hang).
    std::optional<int> WaitForExit(double timeoutSeconds = 10);

  private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    int stderrFd_ = -1;
};

/// A client on the simulator's pseudo-terminal.
class PtyClient {
  public:
    explicit PtyClient(const std::string& path);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    /// Sends `command` and collects the reply until `replyLength` bytes came
    /// or `timeoutSeconds` passed; gives what came.
    std::string Exchange(const std::string& command, size_t replyLength, double timeoutSeconds = 5);
    /// Sends `command` and reads up to and including the first '#'.
    std::string ExchangeUntilHash(const std::string& command, double timeoutSeconds = 5);

  private:
    int fd_ = -1;
};

}  // namespace velno::sim::test
