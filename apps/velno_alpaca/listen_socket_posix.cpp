// The listening socket's options on POSIX systems. cpp-httplib's own
// default is SO_REUSEPORT, with which a second server binds the same port
// and the kernel splits the connections between the two. SO_REUSEADDR alone
// lets a restarted server bind while the last run's connections linger in
// TIME_WAIT, and still refuses a second listener.
#include "listen_socket.h"

namespace velno_alpaca {

void SetListenSocketOptions(socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace velno_alpaca
