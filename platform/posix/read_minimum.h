// The terminal's VMIN, the reader's wake threshold, changed with one ioctl.
//
// The threshold follows every wait for a count of bytes, so it changes a few
// times in each exchange. glibc's tcsetattr() reads the settings before and
// after it writes them: three ioctl calls for each change. Here the
// kernel's own form of the settings is read once, kept, and written back
// with VMIN changed by one TCSETS; the line's speed and framing go back as
// they were read.
#pragma once

#include <array>

namespace velno::platform::posix {

class ReadMinimum {
  public:
    /// Reads the terminal's settings as they are now; false when it refuses,
    /// and then nothing is kept. Called again after anything else has
    /// changed them.
    bool Load(int port);
    /// Writes the settings read last with VMIN = `bytes` (1 to 255); false
    /// when none are kept (nothing is written then: stale settings would
    /// undo the line's) or the terminal refuses, and then the settings kept
    /// stay as they were.
    bool Set(int port, int bytes);
    /// VMIN in the settings kept (0 before the first Load).
    int Current() const;

  private:
    // The kernel's termios, which its header declares under the same names
    // as <termios.h> does for glibc's: only read_minimum.cpp includes it.
    alignas(8) std::array<unsigned char, 64> kernel_{};
    bool loaded_ = false;
};

}  // namespace velno::platform::posix
