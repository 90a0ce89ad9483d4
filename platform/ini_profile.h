// A profile kept in an INI file: [Section] lines and Entry=Value lines.
//
// Sections and entries are matched without regard to case (ASCII). Every
// write rewrites the whole file through a temporary file and a rename, so a
// crash mid-write leaves the old profile intact. Lines the parser does not
// understand (comments, blank lines) are kept as they were.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velno::platform {

class IniProfile {
  public:
    explicit IniProfile(std::string path) : path_(std::move(path)) {}

    std::optional<std::string> Read(const std::string& section, const std::string& entry) const;
    /// false when the file could not be written.
    bool Write(const std::string& section, const std::string& entry, const std::string& value);

    const std::string& Path() const { return path_; }

  private:
    std::vector<std::string> Lines() const;
    std::string path_;
};

/// Parses a whole decimal integer the way a profile reader does: optional
/// sign, digits, surrounding blanks allowed; nullopt for anything else or a
/// value that does not fit in 32 bits.
std::optional<int> ParseProfileInt(const std::string& text);

/// ${XDG_CONFIG_HOME:-$HOME/.config}/<name>.ini
std::string DefaultProfilePath(const std::string& executableName);

}  // namespace velno::platform
