// The simulators' time scale, checked the same way wherever it is given.
#include "sim/time_scale.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace velno::sim {

std::optional<double> ParseTimeScale(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double scale = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(scale >= 1 && scale <= kLargestTimeScale)) {
        return std::nullopt;
    }
    return scale;
}

}  // namespace velno::sim
