// LoadedDriverExports on Windows: the loader finds a loaded module by its
// file name, and GetProcAddress reads that module's own export table.
#include <windows.h>

#include <string>

#include "driver_exports.h"

namespace velno_alpaca {

bool LoadedDriverExports(const std::string& driverFile, const char* symbol) {
    const std::string::size_type slash = driverFile.find_last_of("\\/");
    const std::string fileName =
        slash == std::string::npos ? driverFile : driverFile.substr(slash + 1);
    if (fileName.empty()) {
        return false;
    }
    // No reference is taken: the session holds the module while it is asked.
    HMODULE module = GetModuleHandleA(fileName.c_str());
    return module != nullptr && GetProcAddress(module, symbol) != nullptr;
}

}  // namespace velno_alpaca
