// Windows implementation of DynamicLibrary: LoadLibraryW/GetProcAddress/
// FreeLibrary. Windows resolves every import when it loads a module, so a
// driver with a missing import is refused here as it is on POSIX.
#include <windows.h>

#include "base/win32/system_message.h"
#include "base/win32/wide_text.h"
#include "platform/dynamic_library.h"

namespace velno::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, std::string* reason) {
    // No "cannot find module" box from the system: a file that does not
    // load is the caller's to report.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(base::win32::Widen(path).c_str());
    const DWORD error = GetLastError();
    SetErrorMode(previous);
    if (module == nullptr) {
        if (reason != nullptr) {
            *reason = path + ": " + base::win32::SystemMessage(error);
        }
        return nullptr;
    }
    // Pinned: the module stays mapped until the process ends, so a thread a
    // driver left running past DriverShutdown cannot crash the host once the
    // last FreeLibrary has run. Loads are counted as before.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(module), &pinned);
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

DynamicLibrary::~DynamicLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynamicLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace velno::platform
