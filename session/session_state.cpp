#include "session/session_state.h"

namespace velno {

SessionState& State() {
    static SessionState state;
    return state;
}

}  // namespace velno
