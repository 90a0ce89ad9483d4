// The network links beside the serial link, through libvelno.so: a fixture
// driver's session whose port is a pseudo-terminal (the fake telescope on
// the far side), a TCP connection or UDP datagrams (the fake network peer on
// the loopback address). Each far side answers ":GR#" with "12:34:56#" at
// once. Prints one markdown table:
//
//   reads/s     VelnoExecuteCommand(":GR#", 9) back to back for a few
//               seconds, as a driver polling the position would
//   exchange    the time of one such exchange: median and 99th percentile,
//               command written to reply in the caller's buffer
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fake_network_peer.h"
#include "fake_telescope.h"
#include "test_host.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace {

using Clock = std::chrono::steady_clock;
using velno::test::FakeNetworkPeer;
using velno::test::FakeTelescope;
using velno::test::TestHost;

constexpr double kRunSeconds = 3.0;

// A session on the port mapped to `device`.
struct Session {
    TestHost host;
    CTelescope telescope;

    explicit Session(const std::string& device) {
        host.InstallDriver("fixture");
        host.profile[{"Telescope", "Driver"}] = "fixture.drv";
        host.profile[{"Telescope", "Port"}] = "7";
        host.profile[{"Ports", "COM7"}] = device;
        telescope.LoadDefaults();
    }
    ~Session() { telescope.CloseCommSession(); }
};

void Measure(const char* link, const std::string& device) {
    Session session(device);
    if (session.telescope.OpenCommSession() != 1) {
        std::printf("| %s | (no session) | | |\n", link);
        return;
    }
    std::vector<double> micros;
    char reply[16];
    int failed = 0;
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < kRunSeconds) {
        const auto before = Clock::now();
        failed += VelnoExecuteCommand(":GR#", 9, reply) == 1 ? 0 : 1;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(micros.begin(), micros.end());
    std::printf("| %s | %.0f | %.0f | %.0f | %d |\n", link, micros.size() / seconds,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100], failed);
}

}  // namespace

int main() {
    std::printf("| link | reads/s | exchange median (µs) | exchange p99 (µs) | failed |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    {
        FakeTelescope fake;
        fake.AlwaysAnswer(":GR#", "12:34:56#");
        Measure("pseudo-terminal", fake.SlavePath());
    }
    for (auto kind : {FakeNetworkPeer::Kind::Tcp, FakeNetworkPeer::Kind::Udp}) {
        FakeNetworkPeer peer(kind);
        peer.On(":GR#", FakeNetworkPeer::Action::Reply, "12:34:56#");
        Measure(kind == FakeNetworkPeer::Kind::Tcp ? "TCP loopback" : "UDP loopback",
                peer.Address());
    }
    return 0;
}
