// The socket calls of the fake network peer, the same on POSIX and Windows:
// Winsock's names and types where they differ.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velno::test {

#ifdef _WIN32
using NativeSocket = SOCKET;
using SocketLength = int;
inline void CloseSocket(std::intptr_t socket) {
    closesocket(static_cast<SOCKET>(socket));
}
inline bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using NativeSocket = int;
using SocketLength = socklen_t;
inline void CloseSocket(std::intptr_t socket) {
    close(static_cast<int>(socket));
}
inline bool StartSockets() {
    return true;
}
#endif

}  // namespace velno::test
