// The host application object the library works through: the one the host
// registered (see velno/host_application.h), or the library's default.
#pragma once

#include "velno/host_application.h"

namespace velno::platform {

HostApplication& Host();

/// True when the host's profile exists but cannot be read (too large, not a
/// regular file), so that its settings are unknown. Only the library's own
/// default host can tell; a registered host answers for itself.
bool HostProfileUnreadable();

}  // namespace velno::platform
