// The host's hook on ELF systems: a weak reference, resolved by the dynamic
// loader to the definition velno-host put into the host's executable, and
// null when the host did not link velno-host.
#include "base/host_hook.h"

extern "C" __attribute__((weak)) velno::HostApplication* VelnoHostApplicationHook();

namespace velno::base {

HostApplication* RegisteredHostApplication() {
    return VelnoHostApplicationHook != nullptr ? VelnoHostApplicationHook() : nullptr;
}

}  // namespace velno::base
