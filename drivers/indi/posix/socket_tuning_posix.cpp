// POSIX implementation of the connection's latency tuning.
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

#include "socket_tuning.h"

namespace velno::indi {

namespace {

bool IsStreamSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

int PeerPort(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return -1;
    }
    if (peer.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    }
    if (peer.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    }
    return -1;
}

}  // namespace

std::set<int> StreamSockets() {
    std::set<int> sockets;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return sockets;
    }
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        if (fd != dirfd(folder) && IsStreamSocket(fd)) {
            sockets.insert(fd);
        }
    }
    closedir(folder);
    return sockets;
}

int SendWithoutDelay(const std::set<int>& before, int serverPort) {
    int changed = 0;
    for (int fd : StreamSockets()) {
        if (before.count(fd) != 0 || PeerPort(fd) != serverPort) {
            continue;
        }
        const int on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) {
            ++changed;
        }
    }
    return changed;
}

}  // namespace velno::indi
