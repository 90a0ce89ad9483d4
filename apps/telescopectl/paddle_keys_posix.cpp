// The key reader on a POSIX terminal: non-canonical mode without echo,
// waited on with poll().
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "paddle_keys.h"

namespace telescopectl {
namespace {

class TerminalKeyReader : public KeyReader {
  public:
    explicit TerminalKeyReader(const termios& saved) : saved_(saved) {}
    ~TerminalKeyReader() override { tcsetattr(STDIN_FILENO, TCSANOW, &saved_); }

    std::vector<PaddleKey> Read(double seconds) override {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int waitMs = static_cast<int>(std::lround(seconds * 1000.0));
        if (poll(&input, 1, waitMs) <= 0 || (input.revents & POLLIN) == 0) {
            return {};
        }
        char bytes[64];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            return {};
        }
        return DecodeKeys(std::string(bytes, static_cast<std::size_t>(got)), pending_);
    }

  private:
    termios saved_;
    std::string pending_;
};

}  // namespace

std::unique_ptr<KeyReader> KeyReader::Open(std::string& why) {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
        why = "the paddle reads keys from a terminal, and standard input is not one";
        return nullptr;
    }
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        why = "the terminal could not be set to read single keys";
        return nullptr;
    }
    return std::make_unique<TerminalKeyReader>(saved);
}

}  // namespace telescopectl
