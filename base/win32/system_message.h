// The system's own text for a Win32 error code, for messages that say why.
#pragma once

#include <string>

namespace velno::base::win32 {

/// FormatMessageW's text for `code` in UTF-8, without its line end, followed
/// by the code itself ("... (error 126)").
std::string SystemMessage(unsigned long code);

}  // namespace velno::base::win32
