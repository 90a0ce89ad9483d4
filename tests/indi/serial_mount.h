// Test support: telescope-sim on a pseudo-terminal (or a TCP port), driven
// by one of INDI's own serial mount drivers (indi_lx200generic,
// indi_celestron_gps) behind a real indiserver. The simulator logs every byte it exchanges, so a
// test can check what reached the mount.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "indi_server.h"
#include "sim_process.h"

namespace velno::test {

struct SerialMountSetup {
    std::string protocol;                   // telescope-sim's --protocol: "lx200" or "nexstar"
    std::string indiDriver;                 // e.g. "indi_lx200generic"
    std::string device;                     // the INDI device it presents, e.g. "Standard LX200"
    std::vector<std::string> simArguments;  // more telescope-sim options
    /// The simulator serves a TCP port and the driver connects to it in its
    /// network mode (CONNECTION_MODE, DEVICE_ADDRESS) instead of a device.
    bool tcp = false;
};

class SerialMount {
  public:
    /// Starts the simulator and the server and points the INDI driver at
    /// the simulator's device; throws when either does not come up.
    SerialMount(const std::filesystem::path& folder, const SerialMountSetup& setup);

    IndiServer& Server() { return *server_; }
    const std::string& Device() const { return device_; }
    const std::string& DevicePath() const { return devicePath_; }
    /// What the client sent to the simulator so far, in order, one element
    /// per chunk the simulator logged (INDI's drivers write each command at
    /// once).
    std::vector<std::string> SentChunks() const;
    /// The simulator's traffic log (one line per chunk, with its UTC time).
    const std::filesystem::path& LogPath() const { return log_; }
    /// "device.property.element" of this mount, as indi_getprop reports it.
    std::string Get(const std::string& propertyAndElement) const;
    /// Sets "property.element=value" of this mount with indi_setprop.
    bool Set(const std::string& assignment) const;

  private:
    // Points the driver at the simulator: its device, or its TCP address.
    void PointDriverAtSimulator(const SerialMountSetup& setup);

    std::filesystem::path log_;
    std::unique_ptr<sim::test::SimProcess> sim_;
    std::string devicePath_;
    std::unique_ptr<IndiServer> server_;
    std::string device_;
};

/// The telescope-sim log's chunks in one direction ("client -> mount" or
/// "mount -> client"), in order, with the quoting undone.
std::vector<std::string> LoggedChunks(const std::string& logText, const std::string& direction);

}  // namespace velno::test
