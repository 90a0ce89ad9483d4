#include "velno_device.h"

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#ifndef VELNO_INDI_DEVICE
#error "VELNO_INDI_DEVICE must name the built indi_velno_telescope"
#endif

namespace velno::test {
namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

VelnoDeviceServer::VelnoDeviceServer(const std::filesystem::path& home)
    : home_(home),
      server_(std::make_unique<IndiServer>(home, std::vector<std::string>{VELNO_INDI_DEVICE})) {}

VelnoDeviceServer::VelnoDeviceServer(const std::filesystem::path& home,
                                     const std::filesystem::path& program)
    : home_(home),
      server_(std::make_unique<IndiServer>(home, std::vector<std::string>{program.string()})) {}

std::string VelnoDeviceServer::ServerLog() const {
    std::ifstream file(home_ / "indiserver.log");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string VelnoDeviceServer::Get(const std::string& property) const {
    return server_->GetProperty(std::string(kVelnoDevice) + "." + property);
}

double VelnoDeviceServer::Number(const std::string& property) const {
    const std::string value = Get(property);
    return value.empty() ? NAN : std::stod(value);
}

bool VelnoDeviceServer::Set(const std::string& assignment) const {
    return server_->SetProperty(std::string(kVelnoDevice) + "." + assignment);
}

bool VelnoDeviceServer::WaitFor(const std::string& property,
                                const std::function<bool(const std::string&)>& accept,
                                double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!accept(Get(property))) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

bool VelnoDeviceServer::WaitForValue(const std::string& property, const std::string& value,
                                     double seconds) const {
    return WaitFor(
        property, [&](const std::string& seen) { return seen == value; }, seconds);
}

std::string VelnoDeviceServer::Evaluate(const std::string& expression) const {
    const std::string command = "indi_eval -h 127.0.0.1 -p " + std::to_string(port()) +
                                " -t 3 -f " + Quoted(expression) +
                                " 2>&1";  // it prints on standard error
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

bool VelnoDeviceServer::Connect() const {
    // The tests' gotos are not about the Sun: declared filtered, so that no
    // season brings one within the device's safety distance of it (the Sun
    // check has tests of its own, which take the declaration back).
    return Set("VELNO_SOLAR_FILTER.FITTED=On") && Set("CONNECTION.CONNECT=On") &&
           WaitForValue("CONNECTION._STATE", "Ok");
}

bool VelnoDeviceServer::Disconnect() const {
    return Set("CONNECTION.DISCONNECT=On") && WaitForValue("CONNECTION.CONNECT", "Off");
}

}  // namespace velno::test
