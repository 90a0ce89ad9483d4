// The pseudo-terminal pair on POSIX (posix_openpt and friends).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/pseudo_terminal.h"

namespace velno::sim {
namespace {

// Opens a pseudo-terminal pair and owns both descriptors until the object dies. Open keeps a fixed
// order: the master, permission and unlocking, the slave by its path, raw mode on both sides, then
// a non-blocking master. A failing step stores its error text before closing what was opened,
// because close may change errno. A move leaves -1 behind, which the destructor skips.
bool MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<PseudoTerminal> PseudoTerminal::Open(std::string& error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = Failure("cannot open a pseudo-terminal");
        return std::nullopt;
    }
    const char* name = nullptr;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
        error = Failure("cannot set up the pseudo-terminal");
        close(master);
        return std::nullopt;
    }
    // ptsname returns a static buffer that a later call may overwrite, so the path is copied at
    // once.
    const std::string path = name;
    const int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = Failure(("cannot open " + path).c_str());
        close(master);
        return std::nullopt;
    }
    const int flags = fcntl(master, F_GETFL);
    if (!MakeRaw(slave) || !MakeRaw(master) || flags < 0 ||
        fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = Failure("cannot configure the pseudo-terminal");
        close(slave);
        close(master);
        return std::nullopt;
    }
    return PseudoTerminal(master, slave, path);
}

PseudoTerminal::PseudoTerminal(int master, int slave, std::string slavePath)
    : master_(master), slave_(slave), slavePath_(std::move(slavePath)) {}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(other.master_), slave_(other.slave_), slavePath_(std::move(other.slavePath_)) {
    // Without this, both objects would close the same numbers, the second time perhaps hitting a
    // descriptor opened since.
    other.master_ = other.slave_ = -1;
}

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) {
        close(slave_);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

}  // namespace velno::sim
