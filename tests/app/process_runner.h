// Runs a program as a user would, with a hang guard: standard input from
// /dev/null (or a pipe), output captured, killed when it overruns.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace telescopectl::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, or 0
    bool timedOut = false;
    std::string out;
    std::string err;
};

/// `environment` entries are set (or, with an empty value, removed) on top of
/// this process's environment.
/// With `input` set, standard input is a pipe that carries it and then
/// ends. With `terminalInput`, standard input is a pseudo-terminal on which
/// nobody types (and `input` is not used). With `interruptWhenOutputHas`
/// set, sends `interruptSignal` (SIGINT, as Ctrl-C at a terminal would) once
/// standard output contains that text. `whileRunning`, when given, runs on a thread of its own
/// with the process's id once it has started (to signal it, say); the run
/// ends when both the process and it have.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         double timeoutSeconds, const std::string& interruptWhenOutputHas = "",
                         const std::string& input = "", bool terminalInput = false,
                         const std::function<void(pid_t)>& whileRunning = {},
                         int interruptSignal = SIGINT);

}  // namespace telescopectl::test
