// Test support: telescope-sim as a child process. It prints the path of its
// pseudo-terminal on its first line; the object stops it (SIGTERM) and
// reaps it when it goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velno::test {

class SimulatorProcess {
  public:
    /// Starts `executable` with `arguments` and waits (at most 10 s) for the
    /// device path. Throws std::runtime_error when that fails.
    SimulatorProcess(const std::string& executable, const std::vector<std::string>& arguments);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    const std::string& DevicePath() const { return devicePath_; }

  private:
    void Stop();

    pid_t pid_ = -1;
    int input_ = -1;   // the child's standard input; closing it also ends the child
    int output_ = -1;  // the child's standard output
    std::string devicePath_;
};

}  // namespace velno::test
