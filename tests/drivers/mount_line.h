// Test support: a test's own line to telescope-sim, opened once the host
// under test has let the simulator's pseudo-terminal (or TCP port) go, so that a test can
// ask the simulated mount itself what it does and where it points.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace velno::test {

/// The simulator's line, opened by the test once telescopectl has let it go.
class MountLine {
  public:
    /// `device`: the simulator's pseudo-terminal, or its TCP address
    /// ("tcp://127.0.0.1:PORT"), where the test connects as the next client.
    explicit MountLine(const std::string& device) : fd_(OpenLine(device)) {}
    ~MountLine() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    MountLine(const MountLine&) = delete;
    MountLine& operator=(const MountLine&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    /// Where the simulated mount points, RA and Dec in degrees, asked in
    /// LX200 (":GR#", ":GD#", high precision) or NexStar ("e") form.
    std::optional<std::pair<double, double>> RaDecDegrees(bool lx200) {
        if (lx200) {
            const std::string ra = Ask(":GR#");   // HH:MM:SS#
            const std::string dec = Ask(":GD#");  // sDD*MM:SS#
            if (ra.size() != 9 || dec.size() != 10) {
                return std::nullopt;
            }
            const double hours = Sexagesimal(ra.substr(0, 2), ra.substr(3, 2), ra.substr(6, 2));
            const double degrees =
                Sexagesimal(dec.substr(1, 2), dec.substr(4, 2), dec.substr(7, 2));
            return std::make_pair(hours * 15.0, dec[0] == '-' ? -degrees : degrees);
        }
        const std::string pair = Ask("e");  // RRRRRRRR,DDDDDDDD#
        if (pair.size() != 18) {
            return std::nullopt;
        }
        const double ra = std::strtoul(pair.substr(0, 8).c_str(), nullptr, 16) / 4294967296.0;
        const double dec = std::strtoul(pair.substr(9, 8).c_str(), nullptr, 16) / 4294967296.0;
        return std::make_pair(ra * 360.0, dec > 0.5 ? (dec - 1.0) * 360.0 : dec * 360.0);
    }

    /// Sends `command` and reads the reply through its `terminator`, or its
    /// first `length` bytes when given (at most 5 s); empty when none came.
    std::string Ask(const std::string& command, size_t length = 0, char terminator = '#') {
        if (write(fd_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
            return "";
        }
        std::string reply;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (length > 0 ? reply.size() < length : reply.empty() || reply.back() != terminator) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return "";
            }
            pollfd ready{fd_, POLLIN, 0};
            char byte = 0;
            if (poll(&ready, 1, 100) == 1 && read(fd_, &byte, 1) == 1) {
                reply.push_back(byte);
            }
        }
        return reply;
    }

  private:
    static int OpenLine(const std::string& device) {
        const std::string tcp = "tcp://127.0.0.1:";
        if (device.rfind(tcp, 0) == 0) {
            return ConnectLoopback(std::atoi(device.c_str() + tcp.size()));
        }
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
        termios settings{};
        if (fd >= 0 && tcgetattr(fd, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(fd, TCSANOW, &settings);
        }
        return fd;
    }
    static int ConnectLoopback(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    static double Sexagesimal(const std::string& whole, const std::string& minutes,
                              const std::string& seconds) {
        return std::stoi(whole) + std::stoi(minutes) / 60.0 + std::stoi(seconds) / 3600.0;
    }

    int fd_;
};

}  // namespace velno::test
