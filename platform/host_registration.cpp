// velno-host: the host's side of registering its application object. Linked
// statically into the host, so the hook below lives in the host's executable
// where the library's weak reference finds it.
#include <atomic>

#include "velno/host_application.h"

namespace {
std::atomic<velno::HostApplication*> registered{nullptr};
}

namespace velno {
void RegisterHostApplication(HostApplication* app) {
    registered.store(app);
}
}  // namespace velno

extern "C" velno::HostApplication* VelnoHostApplicationHook() {
    return registered.load();
}
