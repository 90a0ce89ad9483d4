// Placeholder ring until the serial link lands.
#include "serial/receive_ring.h"

namespace velno {

void ReceiveRing::Empty() {
    std::lock_guard<std::mutex> lock(RingLock);
    RingReadPos = RingWritePos = 0;
}

int ReceiveRing::Count() const {
    return 0;
}
void ReceiveRing::Read(char*, int) {}
void ReceiveRing::Write(const char*, int) {}

}  // namespace velno
