#include "serial/command_exchange.h"

#include <thread>

#include "session/session_state.h"

namespace velno {

using std::chrono::milliseconds;

const ExchangeClock& ExchangeClock::Steady() {
    static const ExchangeClock clock{
        [] {
            return std::chrono::duration_cast<milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        },
        [](milliseconds pause) { std::this_thread::sleep_for(pause); }};
    return clock;
}

bool WaitForReply(int replyLength, milliseconds timeout, const ExchangeClock& clock) {
    const milliseconds start = clock.now();
    for (;;) {
        // The count comes first: a complete reply is taken even when the
        // session is closing or the time has just run out.
        if (State().Ring.Count() >= replyLength) {
            return true;
        }
        if (State().Connected == 0) {
            return false;
        }
        if (clock.now() - start >= timeout) {
            return false;
        }
        clock.sleep(kReplyPollInterval);
    }
}

int ExchangeCommand(const char* command, int length, int replyLength, char* reply, bool terminate) {
    SessionState& state = State();
    state.Ring.Empty();
    // A command that could not be sent shows as a reply that never comes.
    (void)state.Serial.Send(command, length);
    const milliseconds timeout(state.CommTimeout > 0 ? state.CommTimeout * 100 : 0);
    if (!WaitForReply(replyLength, timeout)) {
        return 0;
    }
    state.Ring.Read(reply, replyLength);
    if (terminate) {
        reply[replyLength] = '\0';
    }
    return 1;
}

}  // namespace velno
