// Finding the host application object.
//
// The library exports nothing but the telescope class and the functions for
// drivers, so a host cannot hand its object to the library through a call.
// Instead the library looks for VelnoHostApplicationHook, which the static
// library velno-host defines inside the host (host_hook.h says how each OS
// finds it); where the host did not link it, the default object serves.
#include "platform/host.h"

#include "base/host_hook.h"
#include "platform/default_host.h"

namespace velno::platform {

HostApplication& Host() {
    if (HostApplication* registered = base::RegisteredHostApplication()) {
        return *registered;
    }
    return DefaultHostApplication();
}

bool HostProfileUnreadable() {
    return base::RegisteredHostApplication() == nullptr && !DefaultHostProfileProblem().empty();
}

}  // namespace velno::platform
