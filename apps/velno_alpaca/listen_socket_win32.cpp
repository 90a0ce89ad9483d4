// The listening socket's options on Windows: SO_EXCLUSIVEADDRUSE, so that
// no other socket can bind the port while the server listens (Windows'
// SO_REUSEADDR would let one take it over).
#include "listen_socket.h"

namespace velno_alpaca {

void SetListenSocketOptions(socket_t socket) {
    const BOOL yes = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

}  // namespace velno_alpaca
