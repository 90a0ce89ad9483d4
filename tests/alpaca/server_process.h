// Test support: velno-alpaca as a child process on free ports, in a private
// settings folder. It is ready once it has printed where it listens; the
// object interrupts it (SIGINT, as Ctrl-C; Ctrl-C itself on Windows) and
// reaps it when it goes. server_process.cpp is the POSIX side,
// server_process_win32.cpp the Windows one.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace velno_alpaca::test {

/// A TCP (or UDP) port nobody listens on right now, on 127.0.0.1.
int FreePort(bool udp = false);

/// The velno-alpaca the build made.
std::string BuiltServerPath();

/// A private folder, removed with its contents by the destructor.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

class ServerProcess {
  public:
    /// Starts velno-alpaca with `arguments` plus --listen <listenHost>:<free>
    /// and --discovery-port <free>, XDG_CONFIG_HOME at `configFolder`, and
    /// waits (at most 20 s) until it listens. Throws std::runtime_error with
    /// its output when it does not.
    /// `executable` replaces the built velno-alpaca (a copy beside a
    /// drivers folder of the test's own); `listenHost` is the address it
    /// listens on ("::1" for IPv6 loopback), `port` its port (0: a free one).
    ServerProcess(const std::vector<std::string>& arguments, const std::string& configFolder,
                  const std::map<std::string, std::string>& environment = {},
                  const std::string& executable = "", const std::string& listenHost = "127.0.0.1",
                  int port = 0);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    int DiscoveryPort() const { return discoveryPort_; }
    /// Sends SIGINT and waits (at most `seconds`) for the exit; answers the
    /// exit code, -1 when it did not exit normally or in time.
    int Interrupt(double seconds = 30);
    /// Sends `signal` and waits as Interrupt does (POSIX only).
    int Signal(int signal, double seconds = 30);
    /// Everything it printed so far (standard output and error).
    std::string Output() const;

  private:
    pid_t pid_ = -1;
    void* process_ = nullptr;  // on Windows, the process's handle (pid_ is its id)
    int port_ = 0;
    int discoveryPort_ = 0;
    std::string logPath_;
};

}  // namespace velno_alpaca::test
