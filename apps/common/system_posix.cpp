// POSIX implementation of the operating-system services telescopectl uses.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "system.h"

namespace velno::programs {
namespace {

// A signal may be taken on any of the program's threads (a server's request
// threads included) while the main thread reads the flag: a lock-free atomic,
// which a handler may write.
std::atomic<int> interruptSeen{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler writes it");
// Written by the handler at SIGTERM; the watchdog thread waits on the other end.
int terminateWakeup = -1;

// The messages the handlers write, made before any signal can come (a
// handler may not build text), each naming the program that prints it.
struct InterruptMessages {
    std::string first;
    std::string again;
    std::string late;
};
InterruptMessages messages;

void Say(const std::string& text) {
    (void)!write(STDERR_FILENO, text.data(), text.size());
}

// The first Ctrl-C asks the run to close the session and end; a call that
// never returns (a stuck driver) would keep it from noticing, so a second
// Ctrl-C ends the process at once. SIGTERM asks the same way, and the
// watchdog ends the process if the run has not ended a few seconds later;
// a hang-up (the terminal closed, the connection dropped) is a SIGTERM.
extern "C" void OnInterrupt(int signal) {
    if (signal == SIGTERM || signal == SIGHUP) {
        interruptSeen.store(1);
        const char byte = 't';
        (void)!write(terminateWakeup, &byte, 1);
        return;
    }
    if (interruptSeen.load() != 0) {
        Say(messages.again);
        _exit(kInterruptedExitStatus);
    }
    interruptSeen.store(1);
    Say(messages.first);
}

void WatchForTermination(int wakeup) {
    char byte = 0;
    while (read(wakeup, &byte, 1) < 0 && errno == EINTR) {
    }
    sleep(kTerminationGraceSeconds);
    Say(messages.late);
    _exit(128 + SIGTERM);
}

// The watchdog takes no signals: they belong to the thread doing the work,
// whose waits they cut short.
void StartTerminationWatchdog() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    terminateWakeup = ends[1];
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread(WatchForTermination, ends[0]).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

const char* const kProfileFolderVariable = "XDG_CONFIG_HOME";
const bool kSimulatorProcessRuns = true;

// ${XDG_CONFIG_HOME:-$HOME/.config}
std::string ProfileFolder() {
    auto xdg = Environment("XDG_CONFIG_HOME");
    if (xdg && !xdg->empty()) {
        return *xdg;
    }
    return Environment("HOME").value_or(".") + "/.config";
}

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}
bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string ExecutableName() {
    std::string path = ExecutablePath();
    return path.substr(path.find_last_of('/') + 1);
}

bool FileIsExecutable(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void SetEnvironment(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> Environment(const std::string& name) {
    const char* value = getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void CatchInterrupts(const std::string& program) {
    messages = {
        "\n" + program + ": interrupted: closing the session (Ctrl-C again to quit at once).\n",
        "\n" + program + ": interrupted again: exiting now, without closing the session.\n",
        program + ": terminated, and the session did not close in time: exiting now.\n"};
    StartTerminationWatchdog();
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for Enter at a library message, or for the
    // profile's lock, ends at Ctrl-C.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A reader that went away (`telescopectl goto ... | head -1`) must not
    // end the process with the mount moving: the write fails instead, and
    // the run takes the failure as an interruption (OutputLost).
    signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() {
    return interruptSeen.load() != 0;
}

std::unique_ptr<PrivateFolder> PrivateFolder::Create(const std::string& prefix) {
    std::string base = Environment("TMPDIR").value_or("/tmp");
    if (base.empty()) {
        base = "/tmp";
    }
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(pattern));
}

PrivateFolder::~PrivateFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

}  // namespace velno::programs
