// POSIX serial-line rule: realpath, a character device, a terminal, and
// nobody's controlling terminal.
//
// What is detected: a terminal that some process has as its controlling
// terminal, found by its device number in the seventh field of each
// /proc/<pid>/stat (tty_nr). That covers a login's terminal, a terminal
// emulator's pseudo-terminal with its shell, and a pty a program opened with
// setsid and TIOCSCTTY. With /proc mounted hidepid, other users' processes
// are invisible and their terminals cannot be told from free ones; this
// process's own controlling terminal is still refused (tcgetsid). A pty
// pair a program opened without making it anyone's controlling terminal
// (as the simulators do) is a serial line like any other.
#include "platform/posix/serial_line_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/serial_line.h"

namespace velno::platform {
namespace posix {
namespace {

// The kernel's encoding of a device number in /proc/<pid>/stat.
unsigned long EncodedDevice(dev_t device) {
    const unsigned long majorNumber = major(device);
    const unsigned long minorNumber = minor(device);
    return (minorNumber & 0xff) | (majorNumber << 8) | ((minorNumber & ~0xfful) << 12);
}

// The controlling terminal field (tty_nr) of /proc/<pid>/stat; 0 for none.
unsigned long ControllingTerminalOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return 0;
    }
    // The command name (field 2) is in parentheses and may hold anything:
    // count from the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string state, parent, group, session;
    long terminal = 0;
    fields >> state >> parent >> group >> session >> terminal;
    return terminal > 0 ? static_cast<unsigned long>(terminal) : 0;
}

bool IsProcessId(const char* name) {
    if (*name == '\0') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// Whether the character device `device` is a terminal, told without opening
// it: a pseudo-terminal's far end (majors 136-143), or a device the kernel
// files under its tty class (serial ports, USB adapters and modems).
bool KnownAsTerminal(dev_t device) {
    const unsigned majorNumber = major(device);
    if (majorNumber >= 136 && majorNumber <= 143) {
        return true;
    }
    char link[128];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", majorNumber, minor(device));
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    const std::string subsystem(target, static_cast<size_t>(length));
    return subsystem.size() >= 4 && subsystem.compare(subsystem.size() - 4, 4, "/tty") == 0;
}

}  // namespace

std::optional<std::string> ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

pid_t ControllingProcess(dev_t device) {
    const unsigned long wanted = EncodedDevice(device);
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return 0;
    }
    pid_t found = 0;
    while (dirent* entry = readdir(processes)) {
        if (IsProcessId(entry->d_name) && ControllingTerminalOf(entry->d_name) == wanted) {
            found = static_cast<pid_t>(std::atol(entry->d_name));
            break;
        }
    }
    closedir(processes);
    return found;
}

std::string OpenLineProblem(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return "it is not a device";
    }
    termios attributes{};
    if (!isatty(fd) || tcgetattr(fd, &attributes) != 0) {
        return "it is a device but no serial line";
    }
    // This process's own terminal: found even where /proc hides others.
    if (tcgetsid(fd) > 0) {
        return "it is the terminal this program runs in";
    }
    if (pid_t owner = ControllingProcess(status.st_rdev)) {
        return "it is the terminal of another program (process " + std::to_string(owner) + ")";
    }
    return "";
}

}  // namespace posix

std::string SerialLineProblem(const std::string& path) {
    const std::optional<std::string> resolved = posix::ResolvedPath(path);
    if (!resolved) {
        return "there is no such device";
    }
    struct stat status {};
    if (stat(resolved->c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        return "it is not a device (it leads to " + *resolved + ")";
    }
    // The serial device asks the open device itself whether it is a
    // terminal; here nothing is opened, so the kernel's device classes tell.
    if (!posix::KnownAsTerminal(status.st_rdev)) {
        return "it is a device but no serial line";
    }
    if (pid_t owner = posix::ControllingProcess(status.st_rdev)) {
        return "it is the terminal of another program (process " + std::to_string(owner) + ")";
    }
    return "";
}

}  // namespace velno::platform
