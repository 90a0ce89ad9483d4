// Finding the host application object.
//
// The library exports nothing but the telescope class and the functions for
// drivers, so a host cannot hand its object to the library through a call.
// Instead the library refers weakly to VelnoHostApplicationHook, which the
// static library velno-host defines inside the host; where the host did not
// link it, the reference stays null and the default object serves.
#include "platform/host.h"

#include "platform/console_host_application.h"

extern "C" __attribute__((weak)) velno::HostApplication* VelnoHostApplicationHook();

namespace velno::platform {

HostApplication& Host() {
    if (VelnoHostApplicationHook != nullptr) {
        if (HostApplication* registered = VelnoHostApplicationHook()) {
            return *registered;
        }
    }
    static ConsoleHostApplication defaultHost;
    return defaultHost;
}

}  // namespace velno::platform
