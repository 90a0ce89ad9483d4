// The discovery protocol's one message and its answer.
#include "discovery.h"

namespace velno_alpaca {

std::string DiscoveryAnswer(const std::string& datagram, int alpacaPort) {
    // Version 1 of the protocol; later versions begin the same way and get
    // the version 1 answer.
    static const std::string kQuery = "alpacadiscovery";
    if (datagram.size() < kQuery.size() + 1 || datagram.compare(0, kQuery.size(), kQuery) != 0 ||
        datagram[kQuery.size()] < '1' || datagram[kQuery.size()] > '9') {
        return "";
    }
    return "{\"AlpacaPort\":" + std::to_string(alpacaPort) + "}";
}

}  // namespace velno_alpaca
