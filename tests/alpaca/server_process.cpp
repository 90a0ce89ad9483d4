// velno-alpaca as a child process.
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velno_alpaca::test {

int FreePort(bool udp) {
    const int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string BuiltServerPath() {
    return VELNO_ALPACA_PATH;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velno-alpaca-test-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments,
                             const std::string& configFolder,
                             const std::map<std::string, std::string>& environment,
                             const std::string& executable, const std::string& listenHost, int port)
    : port_(port != 0 ? port : FreePort()), discoveryPort_(FreePort(true)) {
    static int runs = 0;
    // A log of its own: an earlier run's log must not count as this one's.
    logPath_ =
        configFolder + "/server-" + std::to_string(port_) + "-" + std::to_string(++runs) + ".log";
    std::vector<std::string> argv{executable.empty() ? BuiltServerPath() : executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (const std::string& extra :
         {std::string("--listen"),
          (listenHost.find(':') != std::string::npos ? "[" + listenHost + "]" : listenHost) + ":" +
              std::to_string(port_),
          std::string("--discovery-port"), std::to_string(discoveryPort_)}) {
        argv.push_back(extra);
    }
    pid_ = fork();
    if (pid_ == 0) {
        const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> raw;
        for (std::string& a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (Output().find("Alpaca telescope 0 at") != std::string::npos) {
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string output = Output();
    Interrupt(5);
    throw std::runtime_error("velno-alpaca did not start listening:\n" + output);
}

ServerProcess::~ServerProcess() {
    if (Interrupt() != 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int ServerProcess::Interrupt(double seconds) {
    return Signal(SIGINT, seconds);
}

int ServerProcess::Signal(int signal, double seconds) {
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, signal);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string ServerProcess::Output() const {
    std::ifstream file(logPath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace velno_alpaca::test
