// The receive ring: the bytes that arrived on the serial port and that the
// driver has not taken yet. One producer (the reader thread), one consumer
// (the driver, on the host's thread).
#pragma once

#include <array>
#include <mutex>

namespace velno {

class ReceiveRing {
  public:
    static constexpr int kStorageSize = 1024;
    static constexpr int kCapacity = kStorageSize - 1;

    /// Discards every unread byte; both positions return to 0.
    void Empty();
    /// Number of unread bytes, 0..1023.
    int Count() const;
    /// Moves the `count` oldest unread bytes into `buffer`.
    void Read(char* buffer, int count);
    /// Appends `count` (1..1024) received bytes.
    void Write(const char* bytes, int count);

  private:
    mutable std::mutex RingLock;
    std::array<char, kStorageSize> RingStorage{};
    int RingReadPos = 0;   // 0..1024
    int RingWritePos = 0;  // 0..1023
};

}  // namespace velno
