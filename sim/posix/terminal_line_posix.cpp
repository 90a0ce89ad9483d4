// The pseudo-terminal as telescope-sim's served line.
#include <unistd.h>

#include <cerrno>

#include "sim/served_line.h"

namespace velno::sim {
namespace {

class Terminal final : public ServedLine {
  public:
    explicit Terminal(PseudoTerminal terminal) : terminal_(std::move(terminal)) {}

    std::string Address() const override { return terminal_.SlavePath(); }
    int Descriptor() const override { return terminal_.MasterFd(); }
    const char* Kind() const override { return "pseudo-terminal"; }
    // Clients of a terminal cannot be told apart.
    bool TakeNewClient() override { return false; }

    ssize_t Receive(char* buffer, size_t size) override {
        const ssize_t count = read(terminal_.MasterFd(), buffer, size);
        // EIO: no client has the line open right now.
        if (count < 0 && (errno == EAGAIN || errno == EINTR || errno == EIO)) {
            return 0;
        }
        return count;
    }

    ssize_t Send(const char* data, size_t size) override {
        return write(terminal_.MasterFd(), data, size);
    }

  private:
    PseudoTerminal terminal_;
};

}  // namespace

std::unique_ptr<ServedLine> TerminalLine(PseudoTerminal terminal) {
    return std::make_unique<Terminal>(std::move(terminal));
}

}  // namespace velno::sim
