// The handler only writes the signal's number down a pipe; libindi's event
// loop reads it and ends the process from there, outside the handler.
#include "ending_signals.h"

#include <fcntl.h>
#include <indidevapi.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace velno_indi {
namespace {

int wakeup[2] = {-1, -1};

extern "C" void OnEndingSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!write(wakeup[1], &number, 1);
}

void EndOnTheLoop(int fd, void*) {
    unsigned char number = 0;
    if (read(fd, &number, 1) != 1) {
        return;
    }
    std::fprintf(stderr,
                 "indi_velno_telescope: ended by signal %d (%s): stopping a moving mount and "
                 "closing the session\n",
                 number, strsignal(number));
    std::exit(EXIT_SUCCESS);
}

}  // namespace

bool EndCleanlyOnSignals() {
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(wakeup, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    IEAddCallback(wakeup[0], EndOnTheLoop, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
        sigaction(signal, &action, nullptr);
    }
    return true;
}

}  // namespace velno_indi
