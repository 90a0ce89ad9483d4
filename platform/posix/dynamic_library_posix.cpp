// POSIX implementation of DynamicLibrary: dlopen/dlsym/dlclose.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dynamic_library.h"

namespace velno::platform {
namespace {

// The loaded object (link map) that `address` lies in, or nullptr.
const link_map* ObjectContaining(const void* address) {
    Dl_info info{};
    link_map* object = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    return object;
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, std::string* reason) {
    // A module stays loaded after its last release, and the loader hands a
    // loaded module out again by its name: a file gone from the folder must
    // not go on loading from memory.
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        if (reason != nullptr) {
            // In the words the loader itself would use.
            *reason = path + ": cannot open shared object file: " + std::strerror(errno);
        }
        return nullptr;
    }
    // RTLD_LOCAL keeps one driver's symbols from satisfying another's.
    // RTLD_NODELETE keeps the module mapped after its last dlclose: a driver
    // that leaves a thread running past DriverShutdown would otherwise crash
    // the host when that thread next runs code that is no longer there.
    // Loads are still counted, and a load of a file already loaded shares it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        // dlerror() names the file and what the loader found wrong with it.
        const char* error = dlerror();
        if (reason != nullptr) {
            *reason = error != nullptr ? error : "the file could not be loaded";
        }
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
    // dlsym searches the module and then every library it depends on, so a
    // name the module lacks may be found in one of those. Only the module's
    // own exports count, as on Windows: a driver without DriverConfig must
    // not lend it from a library it links.
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        return nullptr;
    }
    link_map* own = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 || ObjectContaining(address) != own) {
        return nullptr;
    }
    return address;
}

}  // namespace velno::platform
