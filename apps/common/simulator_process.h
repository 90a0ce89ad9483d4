// The telescope simulator as a child process.
//
// telescope-sim prints the path of the pseudo-terminal it serves as the first
// line of its standard output, then serves until it gets SIGTERM or its
// standard input closes. The owner below starts it, reads that line, and on
// every way out of scope ends it and waits for it, so no simulator outlives
// the run. The child gets a process group of its own: Ctrl-C at the
// terminal reaches telescopectl alone, which then closes its session before
// the simulator goes.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velno::programs {

class SimulatorProcess {
  public:
    /// Starts `program` with `arguments`, its standard error going to
    /// `logPath`, and waits up to `waitSeconds` for the device path. On
    /// failure answers empty and says why in `error`.
    static std::unique_ptr<SimulatorProcess> Start(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   const std::string& logPath, double waitSeconds,
                                                   std::string& error);
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    const std::string& DevicePath() const { return devicePath_; }
    int ProcessId() const { return pid_; }

  private:
    SimulatorProcess(int pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
    void Stop();
    // Reads and discards what the child writes after the first line, so it
    // never blocks on a full pipe.
    void StartDraining();

    int pid_ = -1;
    int input_ = -1;   // the child's standard input; closing it asks it to end
    int output_ = -1;  // the child's standard output
    std::string devicePath_;
    std::thread drain_;
};

}  // namespace velno::programs
