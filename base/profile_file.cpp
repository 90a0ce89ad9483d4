// The portable part of the profile file: why a file cannot serve as one.
#include "base/profile_file.h"

#include <filesystem>
#include <system_error>

namespace velno::base {

std::string ProfileFileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = fs::u8path(path);
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return "";
    }
    if (error) {
        return "it cannot be examined";
    }
    if (status.type() != fs::file_type::regular) {
        return "it is not a regular file";
    }
    const auto size = fs::file_size(file, error);
    if (!error && size > kMaxProfileBytes) {
        return "it is larger than 1 MiB, the most a settings file may hold";
    }
    if (!ReadProfileFile(path)) {
        return "it cannot be read";
    }
    return "";
}

}  // namespace velno::base
