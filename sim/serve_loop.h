// telescope-sim's main loop: bytes from the served line (the pseudo-terminal
// or a TCP port) go to the protocol server, its replies go back, paced at the
// line rate when asked.
#pragma once

#include "sim/protocol_server.h"
#include "sim/served_line.h"
#include "sim/traffic_log.h"

namespace velno::sim {

/// Blocks SIGTERM, SIGINT and SIGHUP so that the loop receives them as
/// events, and ignores SIGPIPE. Call before any thread starts. False when the
/// system refuses.
bool PrepareSignals();

/// True when a person may be typing at standard input (it is a terminal).
bool StandardInputIsTerminal();

struct ServeSettings {
    /// Bits per second; 0 = no pacing. Each byte counts 10 bits (start, 8
    /// data, stop) in either direction.
    int baud = 0;
    TrafficLog* log = nullptr;
};

/// Serves until SIGTERM/SIGINT/SIGHUP arrives or standard input reaches its
/// end or fails. 0 after such a stop; 1 (message on stderr) when the line
/// itself fails (a client that goes is no failure).
int Serve(ServedLine& line, ProtocolServer& server, const ServeSettings& settings);

}  // namespace velno::sim
