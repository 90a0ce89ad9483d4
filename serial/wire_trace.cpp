#include "serial/wire_trace.h"

#include <cstdio>

namespace velno {
namespace {

// Room kept below the limit for the line that says the trace was cut.
constexpr size_t kCutLineRoom = 128;

void AppendEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    if (byte >= 0x20 && byte < 0x7f) {
        out += static_cast<char>(byte);
        return;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    out += hex;
}

void AppendHex(std::string& out, unsigned char byte) {
    static const char kDigits[] = "0123456789abcdef";
    out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
}

}  // namespace

std::string TraceLine(char direction, std::chrono::nanoseconds elapsed, const char* bytes,
                      int count) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10.3f %c \"",
                  std::chrono::duration<double, std::milli>(elapsed).count(), direction);
    std::string line(stamp);
    line.reserve(line.size() + static_cast<size_t>(count) * 7 + 8);
    for (int i = 0; i < count; ++i) {
        AppendEscaped(line, static_cast<unsigned char>(bytes[i]));
    }
    line += "\" |";
    for (int i = 0; i < count; ++i) {
        AppendHex(line, static_cast<unsigned char>(bytes[i]));
    }
    line += '\n';
    return line;
}

WireTrace::WireTrace(std::unique_ptr<platform::TraceFile> file, const LinkClock& clock,
                     const std::string& port, size_t limit)
    : file_(std::move(file)), clock_(clock), start_(clock.Now()), limit_(limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    Write("# wire trace of " + port +
          ": ms since the port opened, > sent, < received, the bytes as text, | in hex\n");
}

void WireTrace::SendFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    Write("# the send above did not go out whole (line failure or write time-out)\n");
}

void WireTrace::Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Write("# " + text + "\n");
}

void WireTrace::Record(char direction, const char* bytes, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) {
        return;
    }
    Write(TraceLine(direction, clock_.Now() - start_, bytes, count));
}

void WireTrace::Write(const std::string& line) {
    if (stopped_) {
        return;
    }
    if (written_ + line.size() + kCutLineRoom > limit_) {
        stopped_ = true;
        const std::string cut = "# trace cut: the file reached its limit of " +
                                std::to_string(limit_) + " bytes; nothing later is recorded\n";
        if (written_ + cut.size() <= limit_) {
            (void)file_->Write(cut.data(), cut.size());
        }
        return;
    }
    if (!file_->Write(line.data(), line.size())) {
        stopped_ = true;
        return;
    }
    written_ += line.size();
}

}  // namespace velno
