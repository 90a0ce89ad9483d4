// Latency tuning of libindi's server connection.
//
// libindi writes each request in several small pieces; with Nagle's
// algorithm on, every piece after the first waits for the server's delayed
// acknowledgement (some 40 ms on Linux), which would make every exchange
// that slow. libindi does not hand out its socket, so the driver finds it:
// the stream socket that appeared while connecting and leads to the
// server's port.
#pragma once

#include <set>

namespace velno::indi {

/// The descriptors of the process's open stream sockets.
std::set<int> StreamSockets();

/// Turns Nagle's algorithm off on every stream socket not in `before`
/// whose peer port is `serverPort`. Returns how many it changed.
int SendWithoutDelay(const std::set<int>& before, int serverPort);

}  // namespace velno::indi
