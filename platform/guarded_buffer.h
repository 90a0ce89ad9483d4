// A buffer that a careless callee cannot overrun unnoticed.
//
// Drivers are handed buffers they are trusted to stay inside. One that
// writes past the end would corrupt the host's heap, and the crash would come
// later, somewhere else, naming nobody. A GuardedBuffer ends exactly where an
// inaccessible page begins (POSIX: mmap and PROT_NONE; Windows: VirtualAlloc
// and PAGE_NOACCESS), so the first byte written past it faults at once. While
// an OverrunWatch is armed for the buffer, that fault prints the watch's
// report on standard error before the process ends as the fault would end it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace velno::platform {

class GuardedBuffer {
  public:
    /// `size` zeroed bytes followed by the guard; nullptr when the memory
    /// could not be had.
    static std::unique_ptr<GuardedBuffer> Create(size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    char* Data() const { return data_; }
    size_t Size() const { return size_; }
    /// The first inaccessible byte (Data() + Size()) and how many follow.
    const char* Guard() const { return data_ + size_; }
    size_t GuardSize() const { return guardSize_; }

  private:
    GuardedBuffer(void* mapping, size_t mappingSize, char* data, size_t size, size_t guardSize)
        : mapping_(mapping),
          mappingSize_(mappingSize),
          data_(data),
          size_(size),
          guardSize_(guardSize) {}
    void* mapping_;
    size_t mappingSize_;
    char* data_;
    size_t size_;
    size_t guardSize_;
};

/// While it lives, a fault in `buffer`'s guard prints `report` (one line is
/// added) and ends the process. Watches may be armed on several threads at
/// once, up to a small fixed number; beyond that the guard still stops the
/// overrun, without the report. Other faults are left to whoever handled
/// them before. The buffer must outlive the watch.
class OverrunWatch {
  public:
    OverrunWatch(const GuardedBuffer& buffer, const std::string& report);
    ~OverrunWatch();
    OverrunWatch(const OverrunWatch&) = delete;
    OverrunWatch& operator=(const OverrunWatch&) = delete;

  private:
    int slot_;
};

}  // namespace velno::platform
