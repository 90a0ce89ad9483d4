// String resources on Windows: LoadStringW from the host's executable
// first, then from the module this code is linked into (velno.dll).
#include <windows.h>

#include "base/win32/wide_text.h"
#include "platform/module_strings.h"
#include "platform/win32/own_module.h"

namespace velno::platform {
namespace {

using win32::OwnModule;

std::optional<std::string> StringOf(HMODULE module, int id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0 LoadStringW hands out a pointer into the
    // resource itself, so a string of any length is read whole.
    const int length =
        LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) {
        return std::nullopt;
    }
    return base::win32::Narrow(text, length);
}

}  // namespace

std::optional<std::string> ModuleString(int id) {
    if (auto host = StringOf(GetModuleHandleW(nullptr), id)) {
        return host;
    }
    return StringOf(OwnModule(), id);
}

}  // namespace velno::platform
