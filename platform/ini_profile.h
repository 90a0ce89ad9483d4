// A profile kept in an INI file: [Section] lines and Entry=Value lines.
//
// Sections and entries are matched without regard to case (ASCII). Lines the
// parser does not understand (comments, blank lines) are kept as they were.
//
// The file is not trusted: only a regular file of at most kMaxProfileBytes is
// read, and anything else reads as an empty profile. Every write is a
// read-modify-write under a lock that other writers (threads or processes)
// wait for (on POSIX, flock on "<profile>.lock" beside it), and replaces the file through a new
// file and a rename, so a crash mid-write leaves the old profile intact. A profile that is a link
// is written through to the file it names, with that file's permissions.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velno::platform {

class IniProfile {
  public:
    explicit IniProfile(std::string path) : path_(std::move(path)) {}

    std::optional<std::string> Read(const std::string& section, const std::string& entry) const;
    /// false, with the file left as it was, when it could not be written, is
    /// marked read-only, is no regular file or too large to be a profile,
    /// when the new text would make it too large, or when the text would not
    /// read back as written: a line break in any of the three, "]" in the
    /// section or "=" in the entry. WriteProblem() then says why.
    bool Write(const std::string& section, const std::string& entry, const std::string& value);

    /// Why the last Write failed; "" after one that succeeded.
    const std::string& WriteProblem() const { return writeProblem_; }

    /// Why the file cannot serve as this profile (it then reads as empty),
    /// or "" when it can or does not exist yet.
    std::string Problem() const;

    /// Problem(), the first time it is seen by this object; "" after that
    /// and while there is none. For hosts that tell the user once.
    std::string NewProblem();

    const std::string& Path() const { return path_; }

  private:
    std::vector<std::string> Lines() const;
    std::string path_;
    std::string writeProblem_;
    bool problemTold_ = false;
};

/// What a host tells the user, once, about a profile file it cannot use.
std::string UnusableProfileMessage(const std::string& path, const std::string& problem);

/// A UTF-8 byte-order mark, as Windows Notepad starts a file with.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

/// Parses a whole decimal integer the way a profile reader does: optional
/// sign, digits, white space allowed on either side; nullopt for anything
/// else or a value that does not fit in 32 bits.
std::optional<int> ParseProfileInt(const std::string& text);

/// ${XDG_CONFIG_HOME:-$HOME/.config}/<name>.ini
std::string DefaultProfilePath(const std::string& executableName);

}  // namespace velno::platform
