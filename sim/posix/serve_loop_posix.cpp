// The serve loop on POSIX: poll() on the served line, standard input and a
// signalfd, so that every way of stopping is just another event.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/serve_loop.h"

namespace velno::sim {
namespace {

// Carries client bytes to the protocol server and its replies back in one thread, until a stop
// event or a failure. PrepareSignals must run before Serve, since a signalfd only delivers signals
// that are blocked; both take their set from here. Idle time, pacing and a blocked reply go
// through Wait, so a stop is noticed in each of them. stop_ ends the loops, and failed_ also turns
// the result into 1.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Seconds on a clock that setting the system time does not move, so such a change cannot stretch
// or cut a paced pause.
double MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

class Loop {
  public:
    // At 9600 baud byteTime_ is 10 / 9600, about 1.04 ms; baud 0 gives 0, which turns pacing off.
    Loop(ServedLine& line, ProtocolServer& server, const ServeSettings& settings, int signals)
        : line_(line),
          server_(server),
          settings_(settings),
          signals_(signals),
          byteTime_(settings.baud > 0 ? 10.0 / settings.baud : 0) {}

    int Run() {
        while (!stop_) {
            const short events = Wait(-1, POLLIN);
            if (failed_) {
                return 1;
            }
            // Errors and hang-ups lead to a read as well, because the line's Receive tells a
            // client that left from a line that failed.
            if (events & (POLLIN | POLLERR | POLLHUP)) {
                if (!ServeWaitingBytes()) {
                    return 1;
                }
            }
        }
        return 0;
    }

  private:
    // Waits up to `timeoutMs` (-1: no limit) for `lineEvents` on the line,
    // handling stop events meanwhile; the line's events seen.
    short Wait(int timeoutMs, short lineEvents) {
        // poll skips a negative descriptor and reports no events for it, which is how a closed
        // standard input drops out.
        pollfd fds[3] = {{line_.Descriptor(), lineEvents, 0},
                         {signals_, POLLIN, 0},
                         {stdinOpen_ ? STDIN_FILENO : -1, POLLIN, 0}};
        const int ready = poll(fds, 3, timeoutMs);
        if (ready < 0) {
            if (errno != EINTR) {
                Fail("waiting for the line failed");
            }
            // An interrupted poll looks like a wake-up without events; callers loop and work out
            // their remaining wait anew.
            return 0;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signals_, &info, sizeof info) > 0) {
                Note("stopped by signal " + std::to_string(info.ssi_signo));
            }
            stop_ = true;
        }
        if (fds[2].revents) {
            CheckStandardInput();
        }
        if (fds[0].revents & POLLNVAL) {
            Fail((std::string("the ") + line_.Kind() + " failed").c_str());
        }
        return fds[0].revents;
    }

    // Standard input is only watched for its end: whatever is typed there
    // is read and dropped.
    void CheckStandardInput() {
        char discard[256];
        const ssize_t count = read(STDIN_FILENO, discard, sizeof discard);
        if (count > 0 || (count < 0 && (errno == EINTR || errno == EAGAIN))) {
            return;
        }
        Note("standard input closed");
        stop_ = true;
        stdinOpen_ = false;
    }

    bool ServeWaitingBytes() {
        char buffer[512];
        const ssize_t count = line_.Receive(buffer, sizeof buffer);
        // Asked even when no bytes came: accepting a TCP client yields a count of 0, and the
        // server must drop the old half command before the new client's first bytes.
        if (line_.TakeNewClient()) {
            Note("a new client");
            server_.NewClient();
        }
        if (count <= 0) {
            if (count < 0) {
                Fail((std::string("reading the ") + line_.Kind() + " failed").c_str());
            }
            return count == 0;
        }
        const std::string_view received(buffer, static_cast<size_t>(count));
        Log(TrafficLog::Direction::kFromClient, received);
        // The command's own bytes take their time on a paced line.
        if (!PauseUntil(std::max(MonotonicNow(), lineFreeAt_) + count * byteTime_)) {
            return true;
        }
        const std::string reply = server_.Receive(received);
        return reply.empty() || Send(reply);
    }

    bool Send(const std::string& reply) {
        Log(TrafficLog::Direction::kToClient, reply);
        // Due times add up from this one start, so a late wake-up for one byte does not delay the
        // rest: byte 20 at 9600 baud is due 20.8 ms after it.
        double due = MonotonicNow();
        size_t sent = 0;
        while (sent < reply.size() && !stop_) {
            // Unpaced: everything at once. Paced: one byte per byte time.
            size_t chunk = reply.size() - sent;
            if (byteTime_ > 0) {
                due += byteTime_;
                chunk = 1;
                if (!PauseUntil(due)) {
                    return true;
                }
            }
            const ssize_t written = line_.Send(reply.data() + sent, chunk);
            if (written > 0) {
                sent += static_cast<size_t>(written);
            } else if (written < 0 && errno == EAGAIN) {
                Wait(-1, POLLOUT);  // nobody reads: wait for room or a stop
            } else if (written < 0 && errno != EINTR) {
                Fail((std::string("writing the ") + line_.Kind() + " failed").c_str());
                return false;
            }
        }
        lineFreeAt_ = due;
        // A stop in mid-reply leaves the rest unsent and still counts as success; only a failure
        // noted by Wait gives false here.
        return !failed_;
    }

    // Sleeps until the monotonic time `when`, still answering stop events;
    // false when a stop came first.
    bool PauseUntil(double when) {
        for (double now = MonotonicNow(); now < when && !stop_; now = MonotonicNow()) {
            // Rounded down so that poll does not overshoot: with 2.6 ms left it waits 2 ms, and
            // nanosleep takes the remainder below 1 ms.
            const int ms = static_cast<int>((when - now) * 1000.0);
            if (ms <= 0) {
                timespec rest{0, static_cast<long>((when - now) * 1e9)};
                nanosleep(&rest, nullptr);
            } else {
                // No line events are asked for, so bytes that arrive meanwhile stay queued until
                // Run polls again.
                Wait(ms, 0);
            }
        }
        return !stop_;
    }

    void Log(TrafficLog::Direction direction, std::string_view bytes) {
        if (settings_.log) {
            settings_.log->Record(direction, bytes);
        }
    }
    void Note(const std::string& text) {
        if (settings_.log) {
            settings_.log->Note(text);
        }
    }
    void Fail(const char* what) {
        std::fprintf(stderr, "telescope-sim: %s: %s\n", what, std::strerror(errno));
        failed_ = stop_ = true;
    }

    ServedLine& line_;
    ProtocolServer& server_;
    const ServeSettings& settings_;
    const int signals_;
    const double byteTime_;
    // When the last reply's final byte was due. A command's own time counts from this or from now,
    // whichever is later: 8 bytes at 9600 baud add 8.3 ms.
    double lineFreeAt_ = 0;
    bool stdinOpen_ = true;
    bool stop_ = false;
    bool failed_ = false;
};

}  // namespace

// New threads inherit this mask. One started earlier would still have the signals unblocked and
// could take SIGTERM with its default action, ending the process without passing through the loop.
bool PrepareSignals() {
    const sigset_t set = StopSignals();
    std::signal(SIGPIPE, SIG_IGN);
    return sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
}

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

int Serve(ServedLine& line, ProtocolServer& server, const ServeSettings& settings) {
    const sigset_t set = StopSignals();
    const int signals = signalfd(-1, &set, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "telescope-sim: cannot watch for signals: %s\n", std::strerror(errno));
        return 1;
    }
    const int result = Loop(line, server, settings, signals).Run();
    close(signals);
    return result;
}

}  // namespace velno::sim
