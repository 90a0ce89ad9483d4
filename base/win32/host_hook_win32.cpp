// The host's hook on Windows. A weak reference does not reach across
// modules, so the hook is exported by the host's executable (velno-host
// marks it dllexport) and looked up there by name.
#include <windows.h>

#include "base/host_hook.h"

namespace velno::base {

HostApplication* RegisteredHostApplication() {
    using Hook = HostApplication* (*)();
    FARPROC address = GetProcAddress(GetModuleHandleW(nullptr), "VelnoHostApplicationHook");
    if (address == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Hook>(reinterpret_cast<void*>(address))();
}

}  // namespace velno::base
