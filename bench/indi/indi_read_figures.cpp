// Figures for indi.drv: how long a position read takes through CTelescope
// -> indi.drv -> indiserver -> indi_simulator_telescope and back, how many
// reads a second that allows, and how much memory the processes involved
// hold. Prints a markdown table.
//
//   build/bin/indi_read_figures [reads]
//   build/bin/indi_read_figures serial   memory of the in-process serial
//       path for comparison: the same host with a serial session open
//       (fixture driver, reader thread, port on a pseudo-terminal whose
//       far side, the fake telescope, runs in this process too)
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "fake_telescope.h"
#include "indi_server.h"
#include "test_host.h"
#include "velno/telescope.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A "Key:   123 kB" line of a /proc file, in kB (0 when absent).
long ProcKilobytes(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::atol(line.c_str() + key.size() + 1);
        }
    }
    return 0;
}

struct Memory {
    long rss = 0;
    long pss = 0;
};

Memory MemoryOf(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    return {ProcKilobytes(base + "/status", "VmRSS"), ProcKilobytes(base + "/smaps_rollup", "Pss")};
}

pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid > 0 && ParentOf(pid) == parent) {
            children.push_back(pid);
        }
    }
    if (proc) {
        closedir(proc);
    }
    return children;
}

double Percentile(std::vector<double> sorted, double p) {
    const std::size_t index = std::min(sorted.size() - 1, std::size_t(p * sorted.size()));
    return sorted[index];
}

int SerialMemory() {
    velno::test::FakeTelescope fake;
    velno::test::TestHost host;
    host.InstallDriver("fixture");
    host.profile[{"Telescope", "Driver"}] = "fixture.drv";
    host.profile[{"Telescope", "Port"}] = "7";
    host.profile[{"Ports", "COM7"}] = fake.SlavePath();
    CTelescope telescope;
    telescope.LoadDefaults();
    const Memory before = MemoryOf(getpid());
    if (telescope.OpenCommSession() != 1) {
        std::fprintf(stderr, "the serial session did not open\n");
        return 1;
    }
    double ra = 0;
    double dec = 0;
    telescope.GetRADec(ra, dec);
    const Memory during = MemoryOf(getpid());
    telescope.CloseCommSession();
    std::printf("| process | RSS kB | PSS kB |\n|---|---|---|\n");
    std::printf("| host before opening (libvelno, no driver) | %ld | %ld |\n", before.rss,
                before.pss);
    std::printf("| host with a serial session open (total, serial path) | %ld | %ld |\n",
                during.rss, during.pss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "serial") {
        return SerialMemory();
    }
    const int reads = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    velno::test::TempDir scratch;
    velno::test::IndiServer server(scratch.path() / "server");
    setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    fs::create_directories(scratch.path() / "config" / "velno");
    std::ofstream(scratch.path() / "config" / "velno" / "indi.conf")
        << "host = 127.0.0.1\nport = " << server.port()
        << "\ndevice = Telescope Simulator\npark = no\n";

    velno::test::TestHost host;
    fs::copy_file(VELNO_INDI_DRIVER, host.DriverFolder() / "indi.drv");
    host.profile[{"Telescope", "Driver"}] = "indi.drv";
    CTelescope telescope;
    telescope.LoadDefaults();
    const Memory hostBefore = MemoryOf(getpid());
    if (telescope.OpenCommSession() != 1) {
        std::fprintf(stderr, "the session did not open\n");
        return 1;
    }

    double ra = 0;
    double dec = 0;
    for (int i = 0; i < 50; ++i) {
        telescope.GetRADec(ra, dec);
    }
    std::vector<double> micros;
    micros.reserve(reads);
    int failures = 0;
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i) {
        const auto before = Clock::now();
        failures += telescope.GetRADec(ra, dec) == 1 ? 0 : 1;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(micros.begin(), micros.end());

    const Memory hostDuring = MemoryOf(getpid());
    const pid_t serverPid = server.pid();
    const Memory indiserver = MemoryOf(serverPid);
    Memory drivers;
    for (pid_t child : ChildrenOf(serverPid)) {
        const Memory m = MemoryOf(child);
        drivers.rss += m.rss;
        drivers.pss += m.pss;
    }
    telescope.CloseCommSession();

    std::printf("| position read through indi.drv (%d reads, %d failed) | value |\n", reads,
                failures);
    std::printf("|---|---|\n");
    std::printf("| median latency | %.0f us |\n", Percentile(micros, 0.5));
    std::printf("| 95th percentile | %.0f us |\n", Percentile(micros, 0.95));
    std::printf("| 99th percentile | %.0f us |\n", Percentile(micros, 0.99));
    std::printf("| worst | %.0f us |\n", micros.back());
    std::printf("| mean | %.0f us |\n",
                std::accumulate(micros.begin(), micros.end(), 0.0) / micros.size());
    std::printf("| rate, back to back | %.0f reads/s |\n\n", reads / seconds);
    std::printf("| process | RSS kB | PSS kB |\n|---|---|---|\n");
    std::printf("| host before opening (libvelno, no driver) | %ld | %ld |\n", hostBefore.rss,
                hostBefore.pss);
    std::printf("| host with indi.drv session open | %ld | %ld |\n", hostDuring.rss,
                hostDuring.pss);
    std::printf("| indiserver | %ld | %ld |\n", indiserver.rss, indiserver.pss);
    std::printf("| indi_simulator_telescope | %ld | %ld |\n", drivers.rss, drivers.pss);
    std::printf("| total, INDI path | %ld | %ld |\n", hostDuring.rss + indiserver.rss + drivers.rss,
                hostDuring.pss + indiserver.pss + drivers.pss);
    return failures == 0 ? 0 : 1;
}
