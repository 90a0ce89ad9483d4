// Child-process and pseudo-terminal helpers for the simulator tests.
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#ifndef TELESCOPE_SIM_PATH
#error "TELESCOPE_SIM_PATH must name the built telescope-sim"
#endif

namespace velno::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point Deadline(double seconds) {
    return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& arguments) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> argv = {TELESCOPE_SIM_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    stderrFd_ = err[0];
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseFd(stdinFd_);
    CloseFd(stdoutFd_);
    CloseFd(stderrFd_);
}

std::optional<std::string> SimProcess::ReadFirstLine(double timeoutSeconds) {
    const auto deadline = Deadline(timeoutSeconds);
    std::string line;
    while (stdoutFd_ >= 0) {
        pollfd fd{stdoutFd_, POLLIN, 0};
        if (poll(&fd, 1, RemainingMs(deadline)) <= 0) {
            return std::nullopt;
        }
        char byte = 0;
        if (read(stdoutFd_, &byte, 1) != 1) {
            return std::nullopt;
        }
        if (byte == '\n') {
            return line;
        }
        line.push_back(byte);
    }
    return std::nullopt;
}

std::string SimProcess::ErrorOutput() {
    std::string text;
    char buffer[512];
    ssize_t count = 0;
    while (stderrFd_ >= 0 && (count = read(stderrFd_, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
}

void SimProcess::Signal(int signal) {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

void SimProcess::CloseStandardInput() {
    CloseFd(stdinFd_);
}

std::optional<int> SimProcess::WaitForExit(double timeoutSeconds) {
    const auto deadline = Deadline(timeoutSeconds);
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

PtyClient::PtyClient(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
}

PtyClient::~PtyClient() {
    CloseFd(fd_);
}

std::string PtyClient::Exchange(const std::string& command, size_t replyLength,
                                double timeoutSeconds) {
    const auto deadline = Deadline(timeoutSeconds);
    if (write(fd_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
        return "";
    }
    std::string reply;
    while (reply.size() < replyLength) {
        pollfd fd{fd_, POLLIN, 0};
        if (poll(&fd, 1, RemainingMs(deadline)) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t count =
            read(fd_, buffer, std::min(sizeof buffer, replyLength - reply.size()));
        if (count <= 0) {
            break;
        }
        reply.append(buffer, static_cast<size_t>(count));
    }
    return reply;
}

std::string PtyClient::ExchangeUntilHash(const std::string& command, double timeoutSeconds) {
    const auto deadline = Deadline(timeoutSeconds);
    std::string reply = Exchange(command, 1, timeoutSeconds);
    while (!reply.empty() && reply.back() != '#' && RemainingMs(deadline) > 0) {
        const std::string more = Exchange("", 1, RemainingMs(deadline) / 1000.0);
        if (more.empty()) {
            break;
        }
        reply += more;
    }
    return reply;
}

}  // namespace velno::sim::test
