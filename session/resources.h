// Loading resources the way hosts expect: the host's own first, then those
// of the libraries that joined the chain when they were loaded.
#pragma once

#include <string>

namespace velno {

/// Adds this library's resources to the chain (at library load) and takes
/// them out again (at unload).
void JoinResourceChain();
void LeaveResourceChain();

/// The text of string resource `id`; empty when nobody has it.
std::string LoadResourceString(int id);

}  // namespace velno
