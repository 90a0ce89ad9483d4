// The traffic log. Lines are flushed one by one so that `tail -f` shows the
// conversation as it happens.
#include "sim/traffic_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "sim/civil_time.h"
#include "sim/clock.h"

namespace velno::sim {
namespace {

std::string TimeStamp() {
    const CivilTime now = CivilFromSeconds(SystemClock().NowUtc());
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%06.3fZ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    return text;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes) {
    std::string text = "\"";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += byte;
        } else if (value >= 0x20 && value < 0x7F) {
            text += byte;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
            text += escaped;
        }
    }
    return text + "\"";
}

bool TrafficLog::Open(const std::string& path, std::string& error) {
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) {
        error = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void TrafficLog::Note(std::string_view text) {
    WriteLine(TimeStamp() + " # " + std::string(text));
}

void TrafficLog::Record(Direction direction, std::string_view bytes) {
    const char* arrow =
        direction == Direction::kFromClient ? " client -> mount " : " mount -> client ";
    WriteLine(TimeStamp() + arrow + EscapeBytes(bytes));
}

void TrafficLog::WriteLine(const std::string& line) {
    if (!file_) {
        return;
    }
    std::fputs(line.c_str(), file_.get());
    std::fputc('\n', file_.get());
    std::fflush(file_.get());
}

}  // namespace velno::sim
