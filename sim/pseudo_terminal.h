// A pseudo-terminal pair for telescope-sim: the simulator serves the master
// side; clients open the slave side by its path, as they would a serial port.
#pragma once

#include <optional>
#include <string>

namespace velno::sim {

class PseudoTerminal {
  public:
    /// Opens a new pair, both sides raw (no echo, no line editing, no
    /// character translation), the master non-blocking. nullopt with `error`
    /// set when the system gives none.
    static std::optional<PseudoTerminal> Open(std::string& error);

    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&&) = delete;
    PseudoTerminal(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    int MasterFd() const { return master_; }
    /// The device clients open, e.g. "/dev/pts/5".
    const std::string& SlavePath() const { return slavePath_; }

  private:
    PseudoTerminal(int master, int slave, std::string slavePath);

    int master_ = -1;
    // Held open for the pair's whole life: without it the master reports a
    // hang-up whenever no client has the device open.
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace velno::sim
