// On Windows telescope-sim does not exist (it serves a POSIX
// pseudo-terminal): --simulator uses simulator.drv instead, so no simulator
// process is ever started.
#include "simulator_process.h"

namespace velno::programs {

std::unique_ptr<SimulatorProcess> SimulatorProcess::Start(
    const std::string& /*program*/, const std::vector<std::string>& /*arguments*/,
    const std::string& /*logPath*/, double /*waitSeconds*/, std::string& error) {
    error = "telescope-sim does not run on Windows";
    return nullptr;
}

SimulatorProcess::~SimulatorProcess() = default;

void SimulatorProcess::Stop() {}
void SimulatorProcess::StartDraining() {}

}  // namespace velno::programs
