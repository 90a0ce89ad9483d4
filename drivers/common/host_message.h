// Telling the user something from inside a driver: through the host's own
// message display (the one the library shows its messages with) when the
// host registered an application object, else on standard error.
#pragma once

#include <string>

namespace velno::drivers {

/// Shows `text` with the error icon where the host shows the library's
/// messages; prints it as one line on standard error for a host that
/// registered no application object.
void ShowErrorToUser(const std::string& text);

}  // namespace velno::drivers
