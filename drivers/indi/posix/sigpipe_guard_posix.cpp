// POSIX implementation of the per-thread SIGPIPE guard.
#include <signal.h>

#include <ctime>

#include "sigpipe_guard.h"

namespace velno::indi {

namespace {

sigset_t OnlySigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool SigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeGuard::SigpipeGuard() {
    wasPending_ = SigpipePending();
    const sigset_t block = OnlySigpipe();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    wasBlocked_ = sigismember(&previous, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
    // A SIGPIPE that was pending before belongs to someone else; one that
    // appeared during the call is ours to discard.
    if (!wasPending_ && SigpipePending()) {
        const sigset_t set = OnlySigpipe();
        const timespec now{0, 0};
        sigtimedwait(&set, nullptr, &now);
    }
    if (!wasBlocked_) {
        const sigset_t unblock = OnlySigpipe();
        pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    }
}

}  // namespace velno::indi
