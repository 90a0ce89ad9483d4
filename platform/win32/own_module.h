// The library's own module (velno.dll), whose resources hold the strings
// and the dialog template.
#pragma once

#include <windows.h>

namespace velno::platform::win32 {

/// The handle of the module this code is linked into; the reference count
/// is left as it was, so the caller never frees it.
HMODULE OwnModule();

}  // namespace velno::platform::win32
