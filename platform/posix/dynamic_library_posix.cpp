// POSIX implementation of DynamicLibrary: dlopen/dlsym/dlclose.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace velno::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path) {
    // RTLD_LOCAL keeps one driver's symbols from satisfying another's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

}  // namespace velno::platform
