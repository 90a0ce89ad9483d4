// Position reads through the shipped serial drivers against telescope-sim,
// as a host does them: CTelescope::GetRADec -> libvelno.so -> lx200.drv or
// nexstar.drv -> a pseudo-terminal -> the simulator. The simulator paces
// both directions at the chosen baud rate (10 bits a byte), as a real line
// does, so the line sets a limit no driver can pass:
//   LX200    ":GR#" (4 out, 9 back) then ":GD#" (4 out, 10 back): 27 bytes,
//            28.1 ms at 9600 baud, 35.6 reads/s
//   NexStar  "e" (1 out, 18 back): 19 bytes, 19.8 ms, 50.5 reads/s
// CPU per read is the host process's CPU time (library, driver and the
// serial reader thread; not the simulator's) over the reads. The unpaced
// runs show what the path through the library and the driver costs by
// itself.
//
// Run: build/bin/driver_read_bench [--benchmark_repetitions=3]
//      [--benchmark_filter=baud:9600] (or baud:115200, baud:0 for unpaced)
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulator_process.h"
#include "velno/host_application.h"
#include "velno/telescope.h"

#ifndef VELNO_SIM_EXECUTABLE
#error "VELNO_SIM_EXECUTABLE must name the built telescope-sim"
#endif

namespace {

struct Protocol {
    const char* simName;
    const char* driver;
    int lineBytesPerRead;  // sent and received
};

constexpr Protocol kProtocols[] = {{"lx200", "lx200.drv", 8 + 19},
                                   {"nexstar", "nexstar.drv", 1 + 18}};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// A host whose profile maps COM7 to the simulator; drivers come from the
/// build tree's bin/drivers/ beside this executable.
class BenchHost : public velno::HostApplication {
  public:
    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override {
        const std::string text = GetProfileString(section, entry, "");
        return text.empty() ? defaultValue : std::stoi(text);
    }
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override {
        const auto found = profile.find({section, entry});
        return found == profile.end() ? defaultValue : found->second;
    }
    void WriteProfileInt(const std::string& section, const std::string& entry, int value) override {
        profile[{section, entry}] = std::to_string(value);
    }
    void WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override {
        profile[{section, entry}] = value;
    }
    std::string ExecutablePath() override {
        char path[4096];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    void ShowMessage(const std::string& text, velno::MessageIcon icon) override {
        if (icon == velno::MessageIcon::Error) {
            std::fprintf(stderr, "velno: %s\n", text.c_str());
        }
    }
    int RunDriverSelectDialog(CDriverSelectDlg&) override { return velno::kDialogCancel; }

    std::map<std::pair<std::string, std::string>, std::string> profile;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
    return values[at];
}

void ReadRaDec(benchmark::State& state) {
    const Protocol& protocol = kProtocols[state.range(0)];
    const int baud = static_cast<int>(state.range(1));
    state.SetLabel(protocol.simName);
    std::vector<std::string> arguments = {std::string("--protocol=") + protocol.simName};
    if (baud > 0) {
        arguments.push_back("--baud=" + std::to_string(baud));
    }
    velno::test::SimulatorProcess sim(VELNO_SIM_EXECUTABLE, arguments);
    BenchHost host;
    host.profile[{"Ports", "COM7"}] = sim.DevicePath();
    host.profile[{"Telescope", "Port"}] = "7";
    host.profile[{"Telescope", "Driver"}] = protocol.driver;
    velno::RegisterHostApplication(&host);
    {
        CTelescope telescope;
        telescope.LoadDefaults();
        if (telescope.OpenCommSession() != 1) {
            state.SkipWithError("the session did not open");
            velno::RegisterHostApplication(nullptr);
            return;
        }
        std::vector<double> latencies;
        double ra = 0.0;
        double dec = 0.0;
        const double cpuBefore = ProcessCpuSeconds();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            if (telescope.GetRADec(ra, dec) != 1) {
                state.SkipWithError("a read failed");
                break;
            }
            latencies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
        telescope.CloseCommSession();
        state.counters["reads/s"] =
            benchmark::Counter(static_cast<double>(latencies.size()), benchmark::Counter::kIsRate);
        state.counters["p50_ms"] = Percentile(latencies, 0.50);
        state.counters["p99_ms"] = Percentile(latencies, 0.99);
        if (!latencies.empty()) {
            state.counters["cpu_ms/read"] =
                cpuUsed * 1000.0 / static_cast<double>(latencies.size());
        }
        if (baud > 0) {
            const double bits = protocol.lineBytesPerRead * 10.0;
            state.counters["line_limit_reads/s"] = baud / bits;
            state.counters["line_limit_ms"] = bits * 1000.0 / baud;
        }
    }
    velno::RegisterHostApplication(nullptr);
}

BENCHMARK(ReadRaDec)
    ->ArgNames({"protocol", "baud"})
    ->ArgsProduct({{0, 1}, {9600, 115200, 0}})
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
