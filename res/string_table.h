// The library's own string resources.
#pragma once

namespace velno {

/// The text of string resource `id`, or nullptr when the library has none.
const char* LibraryStringTable(int id);

}  // namespace velno
