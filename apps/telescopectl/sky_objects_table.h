// The lines of data/sky_objects.txt (comments and empty lines left out),
// compiled into telescopectl by the build; read by sky_names.cpp.
#pragma once

#include <cstddef>

namespace telescopectl {

extern const char* const kSkyObjectRows[];
extern const std::size_t kSkyObjectRowCount;

}  // namespace telescopectl
