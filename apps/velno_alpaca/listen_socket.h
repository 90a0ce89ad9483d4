// The HTTP server's listening socket: bound without sharing its port, and
// asked where it is bound, so that "this machine only" is decided from the
// address the system gave it, never from the text of --listen.
#pragma once

#include <httplib.h>

#include <optional>

namespace velno_alpaca {

/// Options for the listening socket, before it is bound: it never shares
/// its port with another listener (a second server on the same port fails
/// to start instead of taking half the requests).
void SetListenSocketOptions(socket_t socket);

/// Whether `address` is a loopback address: 127/8, ::1, or 127/8 mapped
/// into IPv6.
bool IsLoopbackAddress(const sockaddr* address);

/// Whether the bound `socket` listens on a loopback address; nothing when
/// its address cannot be read.
std::optional<bool> BoundToLoopback(socket_t socket);

}  // namespace velno_alpaca
