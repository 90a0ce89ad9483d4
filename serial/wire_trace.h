// The wire trace: every byte the link sends and receives, written to a file
// with the time since the port opened, so that a misbehaving mount can be
// shown byte for byte whatever driver talks to it.
//
// One line per send (the host's thread) and one per chunk the reader drains
// (the reader thread); a mutex orders the two, and each line takes its time
// stamp under it, so the times in the file never go back. A line reads
//
//       12.345 > ":GR#" | 3a 47 52 23
//
// time in ms (monotonic clock), direction (> sent, < received), the bytes as
// text with escapes (\r \n \t \" \\ and \xNN for every other byte outside
// printable ASCII), then every byte in hex. A file stops at its size limit
// with a last line saying the trace was cut.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/trace_file.h"
#include "serial/link_clock.h"

namespace velno {

class WireTrace {
  public:
    /// A trace file's size limit: hours of a busy 9600-baud line.
    static constexpr size_t kDefaultLimit = 4u << 20;

    /// Starts recording into `file` with a first line naming `port`. Times
    /// count from now on `clock`. `limit` bounds the file's size, the cut
    /// line included.
    WireTrace(std::unique_ptr<platform::TraceFile> file, const LinkClock& clock,
              const std::string& port, size_t limit = kDefaultLimit);
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    void Sent(const char* bytes, int count) { Record('>', bytes, count); }
    void Received(const char* bytes, int count) { Record('<', bytes, count); }
    /// Notes that the last send did not go out whole.
    void SendFailed();
    /// Notes `text` (one line: a failure and its reason) in the trace.
    void Note(const std::string& text);

  private:
    void Record(char direction, const char* bytes, int count);
    void Write(const std::string& line);  // with mutex_ held

    std::mutex mutex_;
    std::unique_ptr<platform::TraceFile> file_;
    const LinkClock& clock_;
    const LinkClock::TimePoint start_;
    const size_t limit_;
    size_t written_ = 0;
    bool stopped_ = false;  // cut at the limit, or the file refused a write
};

/// One trace line (with its newline) for `count` bytes sent ('>') or
/// received ('<') `elapsed` after the start.
std::string TraceLine(char direction, std::chrono::nanoseconds elapsed, const char* bytes,
                      int count);

}  // namespace velno
