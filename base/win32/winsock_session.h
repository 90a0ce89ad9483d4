// Winsock for the programs and drivers that speak to the network (the Alpaca
// server and alpaca.drv): started once per module, on first use, and ended
// when the module is.
#pragma once

#include <winsock2.h>

#include <string>
#include <vector>

namespace velno::base::win32 {

/// Whether Winsock 2.2 is started. The first call starts it (WSAStartup);
/// later calls give the same answer without starting it again. When it could
/// not start, `error` (if given) receives the system's reason.
bool WinsockStarted(std::string* error = nullptr);

/// The system's text for the calling thread's last Winsock error.
std::string LastSocketError();

/// Keeps a UDP socket's receives going after a datagram it sent met a closed
/// port: Windows otherwise fails the next receive with WSAECONNRESET (the
/// ICMP "port unreachable" that came back), which for discovery is no error.
/// Where the system does not know the setting (wine, say) nothing changes.
void IgnorePortUnreachable(SOCKET udpSocket);

/// The interface numbers of the interfaces that are up and run IPv6, for
/// reaching a link-scope multicast group on each; empty when there are none
/// or the system cannot list them.
std::vector<unsigned long> Ipv6InterfaceIndexes();

}  // namespace velno::base::win32
