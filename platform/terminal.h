// The console the default host application talks through.
#pragma once

#include <string>

namespace velno::platform {

/// true when standard input is a terminal a person can answer at.
bool StandardInputIsTerminal();

}  // namespace velno::platform
