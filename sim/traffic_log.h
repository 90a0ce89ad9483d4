// telescope-sim's traffic log: one line per chunk of bytes that crossed the
// line, with the time (UTC, milliseconds), the direction and the bytes, every
// one that is not printable ASCII written as \xNN.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace velno::sim {

/// `bytes` as a quoted, readable text: printable ASCII as is, '"' and '\\'
/// escaped with a backslash, everything else as \xNN.
std::string EscapeBytes(std::string_view bytes);

class TrafficLog {
  public:
    enum class Direction { kFromClient, kToClient };

    /// Opens (truncates) `path`; false with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    /// A comment line ("# ..."), e.g. what the simulator serves and where.
    void Note(std::string_view text);
    void Record(Direction direction, std::string_view bytes);

  private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    void WriteLine(const std::string& line);
    std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace velno::sim
