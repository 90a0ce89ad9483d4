// Test support: indiserver running indi_velno_telescope, and the INDI
// command-line clients (indi_getprop, indi_setprop, indi_eval) on it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "indi_server.h"

namespace velno::test {

constexpr const char* kVelnoDevice = "Velno Telescope";

class VelnoDeviceServer {
  public:
    /// Starts indiserver with the built device program; INDI's configuration
    /// goes to `home`/.indi.
    explicit VelnoDeviceServer(const std::filesystem::path& home);
    /// The same with another copy of the device program (one beside whose
    /// drivers/ a test has put drivers of its own).
    VelnoDeviceServer(const std::filesystem::path& home, const std::filesystem::path& program);

    /// "PROPERTY.ELEMENT" of the device as indi_getprop gives it ("" when
    /// it does not answer).
    std::string Get(const std::string& property) const;
    double Number(const std::string& property) const;
    /// "PROPERTY.ELEMENT=value" (or "P.A;B=1;2") with indi_setprop.
    bool Set(const std::string& assignment) const;
    /// Asks indi_getprop until `accept` takes the value or `seconds` pass.
    bool WaitFor(const std::string& property, const std::function<bool(const std::string&)>& accept,
                 double seconds = 30) const;
    bool WaitForValue(const std::string& property, const std::string& value,
                      double seconds = 30) const;
    /// indi_eval's final value of `expression` ("1" when true).
    std::string Evaluate(const std::string& expression) const;

    bool Connect() const;
    bool Disconnect() const;

    /// What indiserver and the device wrote to standard error.
    std::string ServerLog() const;

    IndiServer& server() { return *server_; }
    int port() const { return server_->port(); }

  private:
    std::filesystem::path home_;
    std::unique_ptr<IndiServer> server_;
};

}  // namespace velno::test
