// POSIX implementation of the simulator child process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "simulator_process.h"

extern char** environ;

namespace velno::programs {
namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Reads one line from `fd` within `seconds`; empty at end of file, time-out
// or error (`why` says which).
std::optional<std::string> ReadFirstLine(int fd, double seconds, std::string& why) {
    std::string line;
    const double deadline = Now() + seconds;
    for (;;) {
        const double left = deadline - Now();
        if (left <= 0) {
            why = "it printed no device path within the time allowed";
            return std::nullopt;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            why = "it ended before printing a device path";
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        if (line.size() > 4096) {
            why = "its first line is too long to be a device path";
            return std::nullopt;
        }
        line += c;
    }
}

bool PlausibleDevicePath(const std::string& path) {
    if (path.compare(0, 5, "/dev/") != 0) {
        return false;
    }
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<SimulatorProcess> SimulatorProcess::Start(const std::string& program,
                                                          const std::vector<std::string>& arguments,
                                                          const std::string& logPath,
                                                          double waitSeconds, std::string& error) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(toChild[0]);
        close(toChild[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child starts with default signal handling even though this
    // process catches SIGINT and SIGTERM.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
        error = std::strerror(spawned);
        close(toChild[1]);
        close(fromChild[0]);
        return nullptr;
    }
    std::unique_ptr<SimulatorProcess> process(new SimulatorProcess(pid, toChild[1], fromChild[0]));
    std::string why;
    auto line = ReadFirstLine(process->output_, waitSeconds, why);
    if (!line || !PlausibleDevicePath(*line)) {
        error = line ? "its first line \"" + *line + "\" is no device path" : why;
        return nullptr;  // the destructor ends the child
    }
    process->devicePath_ = *line;
    process->StartDraining();
    return process;
}

SimulatorProcess::~SimulatorProcess() {
    Stop();
}

void SimulatorProcess::StartDraining() {
    const int fd = output_;
    drain_ = std::thread([fd] {
        char buffer[512];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return;
            }
        }
    });
}

void SimulatorProcess::Stop() {
    if (pid_ > 0) {
        CloseIfOpen(input_);
        kill(pid_, SIGTERM);
        // A simulator that ignores both requests is killed after a grace time.
        const double deadline = Now() + 3.0;
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Now() < deadline) {
            usleep(20 * 1000);
        }
        if (done == 0) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }
    // The child is gone, so its end of the output pipe is closed and the
    // drain reads end of file.
    if (drain_.joinable()) {
        drain_.join();
    }
    CloseIfOpen(output_);
    CloseIfOpen(input_);
}

}  // namespace velno::programs
