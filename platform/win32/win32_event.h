// A Win32 event handle, closed with its owner: the overlapped reads and
// waits of the serial and socket devices.
#pragma once

#include <windows.h>

namespace velno::platform {

class Win32Event {
  public:
    explicit Win32Event(bool manualReset)
        : handle_(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    ~Win32Event() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    Win32Event(const Win32Event&) = delete;
    Win32Event& operator=(const Win32Event&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace velno::platform
