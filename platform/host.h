// The host application object the library works through: the one the host
// registered (see velno/host_application.h), or the library's default.
#pragma once

#include "velno/host_application.h"

namespace velno::platform {

HostApplication& Host();

}  // namespace velno::platform
