// Finding the host application object a host registered, if any: the
// library asks it for every message and profile access, and a driver that
// shows its own messages (alpaca.drv) asks it too, so that they appear where
// the library's do. It reads only the hook that include/velno/host_application.h
// declares, so it needs nothing of the library.
#pragma once

#include "velno/host_application.h"

namespace velno::base {

/// What the host's VelnoHostApplicationHook answers, or nullptr when the
/// host has no hook (it did not link velno-host) or registered nothing.
HostApplication* RegisteredHostApplication();

}  // namespace velno::base
