// telescope-sim's command line.
#pragma once

#include <string>
#include <vector>

#include "sim/lx200_codec.h"

namespace velno::sim {

enum class Protocol { kLx200, kNexStar, kSkyWatcher };

/// The kind of mount the Sky-Watcher motor controller drives.
enum class SkyWatcherMount { kEquatorial, kAltAz };

struct SimOptions {
    Protocol protocol = Protocol::kLx200;
    /// Line rate the replies are paced at, bits per second; 0 = no pacing.
    int baud = 0;
    /// The TCP port served on the loopback address in place of the
    /// pseudo-terminal; -1 = none (the pseudo-terminal), 0 = any free port.
    int tcpPort = -1;
    /// Where the traffic log goes; empty = no log.
    std::string logPath;
    bool siteGiven = false;
    double latitudeDegrees = 0;
    double longitudeDegrees = 0;  // east positive
    double slewRateDegreesPerSecond = 4.0;
    /// Slews, parks and tracking this many times faster than real time (for
    /// tests); the mount's clock keeps real time.
    double timeScale = 1.0;
    lx200::Precision precision = lx200::Precision::kHigh;
    SkyWatcherMount skyWatcherMount = SkyWatcherMount::kEquatorial;
};

struct ParsedOptions {
    enum class Outcome { kRun, kHelp, kVersion, kError } outcome = Outcome::kRun;
    SimOptions options;
    std::string error;  // for kError: what was wrong, one line
};

/// Reads the arguments after the program name.
ParsedOptions ParseSimOptions(const std::vector<std::string>& arguments);
/// The usage text, for --help and after an error.
std::string SimUsage();

}  // namespace velno::sim
