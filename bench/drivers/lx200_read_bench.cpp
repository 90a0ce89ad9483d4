// Position reads through lx200.drv against telescope-sim, as a host does
// them: CTelescope::GetRADec -> libvelno.so -> lx200.drv -> a pseudo-terminal
// -> the simulator. One read is ":GR#" (4 bytes out, 9 back in high
// precision) then ":GD#" (4 out, 10 back). The simulator paces both
// directions at the chosen baud rate (10 bits a byte), as a real line does:
// at 9600 baud the 27 bytes of one read take 28.1 ms, so no driver can
// exceed 35.6 reads per second there. The unpaced run shows what the path
// through the library and the driver costs by itself.
//
// Run: build/bin/lx200_read_bench [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>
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

constexpr int kReplyBytesPerRead = 9 + 10;
constexpr int kCommandBytesPerRead = 4 + 4;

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
    const int baud = static_cast<int>(state.range(0));
    std::vector<std::string> arguments = {"--protocol=lx200"};
    if (baud > 0) {
        arguments.push_back("--baud=" + std::to_string(baud));
    }
    velno::test::SimulatorProcess sim(VELNO_SIM_EXECUTABLE, arguments);
    BenchHost host;
    host.profile[{"Ports", "COM7"}] = sim.DevicePath();
    host.profile[{"Telescope", "Port"}] = "7";
    host.profile[{"Telescope", "Driver"}] = "lx200.drv";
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
        telescope.CloseCommSession();
        state.counters["reads/s"] =
            benchmark::Counter(static_cast<double>(latencies.size()), benchmark::Counter::kIsRate);
        state.counters["p50_ms"] = Percentile(latencies, 0.50);
        state.counters["p99_ms"] = Percentile(latencies, 0.99);
        if (baud > 0) {
            const double bytesPerRead = kReplyBytesPerRead + kCommandBytesPerRead;
            state.counters["line_limit_reads/s"] = baud / 10.0 / bytesPerRead;
            state.counters["line_limit_ms"] = bytesPerRead * 10.0 * 1000.0 / baud;
        }
    }
    velno::RegisterHostApplication(nullptr);
}

BENCHMARK(ReadRaDec)->ArgName("baud")->Arg(9600)->Arg(0)->Iterations(200)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
