// POSIX implementation of the console queries.
#include <unistd.h>

#include "platform/terminal.h"

namespace velno::platform {

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

}  // namespace velno::platform
