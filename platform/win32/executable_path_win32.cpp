// Windows implementation: GetModuleFileNameW of the executable.
#include <windows.h>

#include <vector>

#include "base/win32/wide_text.h"
#include "platform/executable_path.h"

namespace velno::platform {

std::string RunningExecutablePath() {
    // Long paths do not fit MAX_PATH: grow the buffer until the name fits.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<wchar_t> buffer(size);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < size) {
            return base::win32::Narrow(buffer.data(), static_cast<int>(length));
        }
    }
    return {};
}

}  // namespace velno::platform
