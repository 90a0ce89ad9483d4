// Test support: telescope-sim behind one of INDI's serial mount drivers.
#include "serial_mount.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velno::test {
namespace fs = std::filesystem;

namespace {

// Undoes the log's quoting: \" \\ and \xNN.
std::string Unquote(const std::string& quoted) {
    std::string bytes;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\' || i + 2 >= quoted.size()) {
            bytes += quoted[i];
        } else if (quoted[i + 1] == 'x' && i + 3 < quoted.size()) {
            bytes += static_cast<char>(std::stoi(quoted.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += quoted[++i];
        }
    }
    return bytes;
}

}  // namespace

std::vector<std::string> LoggedChunks(const std::string& logText, const std::string& direction) {
    std::istringstream lines(logText);
    std::string line;
    std::vector<std::string> chunks;
    const std::string marker = " " + direction + " ";
    while (std::getline(lines, line)) {
        const auto at = line.find(marker);
        if (at != std::string::npos) {
            chunks.push_back(Unquote(line.substr(at + marker.size())));
        }
    }
    return chunks;
}

SerialMount::SerialMount(const fs::path& folder, const SerialMountSetup& setup)
    : log_(folder / "telescope-sim.log"), device_(setup.device) {
    fs::create_directories(folder);
    std::vector<std::string> arguments = {"--protocol", setup.protocol, "--log", log_.string()};
    arguments.insert(arguments.end(), setup.simArguments.begin(), setup.simArguments.end());
    if (setup.tcp) {
        arguments.insert(arguments.end(), {"--tcp", "0"});
    }
    sim_ = std::make_unique<sim::test::SimProcess>(arguments);
    const auto path = sim_->ReadFirstLine();
    if (!path) {
        throw std::runtime_error("telescope-sim did not start");
    }
    devicePath_ = *path;
    server_ =
        std::make_unique<IndiServer>(folder / "indi", std::vector<std::string>{setup.indiDriver});
    PointDriverAtSimulator(setup);
}

void SerialMount::PointDriverAtSimulator(const SerialMountSetup& setup) {
    std::vector<std::string> settings = {"DEVICE_PORT.PORT=" + devicePath_};
    if (setup.tcp) {
        // "tcp://127.0.0.1:PORT": INDI takes the host and the port apart.
        const std::string hostAndPort = devicePath_.substr(devicePath_.find("//") + 2);
        const auto colon = hostAndPort.rfind(':');
        settings = {"CONNECTION_MODE.CONNECTION_TCP=On",
                    "DEVICE_ADDRESS.ADDRESS;PORT=" + hostAndPort.substr(0, colon) + ";" +
                        hostAndPort.substr(colon + 1)};
    }
    // The driver defines its port settings a moment after the server starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const std::string& setting : settings) {
        while (!Set(setting)) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error(setup.indiDriver + " did not take " + setting);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

std::vector<std::string> SerialMount::SentChunks() const {
    std::ifstream file(log_);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return LoggedChunks(text, "client -> mount");
}

std::string SerialMount::Get(const std::string& propertyAndElement) const {
    return server_->GetProperty(device_ + "." + propertyAndElement);
}

bool SerialMount::Set(const std::string& assignment) const {
    return server_->SetProperty(device_ + "." + assignment);
}

}  // namespace velno::test
