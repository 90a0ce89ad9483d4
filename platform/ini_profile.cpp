// INI profile reading and writing.
#include "platform/ini_profile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/profile_file.h"

namespace velno::platform {

using base::kMaxProfileBytes;
using base::ProfileFileProblem;
using base::ProfileUpdate;
using base::ReadProfileFile;

namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "[Name]" gives Name; anything else is no section header.
std::optional<std::string> SectionName(const std::string& line) {
    std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') {
        return std::nullopt;
    }
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

// "Entry=Value" gives the entry's name, or nullopt for other lines.
std::optional<std::string> EntryName(const std::string& line) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') {
        return std::nullopt;
    }
    size_t equals = trimmed.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    return Trim(trimmed.substr(0, equals));
}

std::string EntryValue(const std::string& line) {
    return Trim(line.substr(line.find('=') + 1));
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Drops a leading UTF-8 byte-order mark; true when there was one.
bool StripByteOrderMark(std::string& text) {
    const std::string mark = kUtf8ByteOrderMark;
    if (text.compare(0, mark.size(), mark) != 0) {
        return false;
    }
    text.erase(0, mark.size());
    return true;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// What can be stored without changing the file's shape: a line break would
// start a line of the writer's choosing, "=" in an entry's name or "]" in a
// section's would be read back as something else.
bool Storable(const std::string& section, const std::string& entry, const std::string& value) {
    const auto breaksLines = [](const std::string& text) {
        return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    };
    return !breaksLines(section) && !breaksLines(entry) && !breaksLines(value) &&
           section.find(']') == std::string::npos && entry.find('=') == std::string::npos;
}

// Sets `entry` in the first `section` of `lines`: replaces its line, or adds
// one after the section's last non-blank line, or adds the section at the end.
void SetEntry(std::vector<std::string>& lines, const std::string& section, const std::string& entry,
              const std::string& value) {
    const std::string newLine = entry + "=" + value;
    bool inSection = false;
    size_t sectionEnd = lines.size();  // where to add the entry if the section lacks it
    bool sectionFound = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionName(lines[i])) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = EqualNoCase(*name, section);
            sectionFound = sectionFound || inSection;
            continue;
        }
        auto name = EntryName(lines[i]);
        if (inSection && name && EqualNoCase(*name, entry)) {
            lines[i] = newLine;
            return;
        }
    }
    if (sectionFound) {
        size_t at = sectionEnd;
        while (at > 0 && Trim(lines[at - 1]).empty()) {
            --at;
        }
        lines.insert(lines.begin() + static_cast<long>(at), newLine);
        return;
    }
    if (!lines.empty() && !Trim(lines.back()).empty()) {
        lines.emplace_back();
    }
    lines.push_back("[" + section + "]");
    lines.push_back(newLine);
}

}  // namespace

std::vector<std::string> IniProfile::Lines() const {
    // A profile that cannot be read as one (missing, not a regular file, too
    // large) reads as an empty one; Problem() tells which.
    std::string text = ReadProfileFile(path_).value_or(std::string());
    StripByteOrderMark(text);
    return SplitLines(text);
}

std::string UnusableProfileMessage(const std::string& path, const std::string& problem) {
    return "The settings file " + path + " cannot be used: " + problem +
           ". Its settings are not read and nothing is written to it, so no serial port is "
           "opened on settings you did not choose; mend or remove the file.";
}

std::string IniProfile::Problem() const {
    return ProfileFileProblem(path_);
}

std::string IniProfile::NewProblem() {
    if (problemTold_) {
        return "";
    }
    std::string problem = Problem();
    problemTold_ = !problem.empty();
    return problem;
}

std::optional<std::string> IniProfile::Read(const std::string& section,
                                            const std::string& entry) const {
    bool inSection = false;
    for (const std::string& line : Lines()) {
        if (auto name = SectionName(line)) {
            inSection = EqualNoCase(*name, section);
            continue;
        }
        auto name = EntryName(line);
        if (inSection && name && EqualNoCase(*name, entry)) {
            return EntryValue(line);
        }
    }
    return std::nullopt;
}

bool IniProfile::Write(const std::string& section, const std::string& entry,
                       const std::string& value) {
    writeProblem_.clear();
    if (!Storable(section, entry, value)) {
        writeProblem_ = "a line break, \"]\" in a section or \"=\" in an entry cannot be stored";
        return false;
    }
    std::error_code ignored;
    // u8path: the profile's path is UTF-8 on every OS.
    std::filesystem::create_directories(std::filesystem::u8path(path_).parent_path(), ignored);
    // The whole read-modify-write runs under the profile's lock, so a writer
    // in another process never works from a text this one is replacing.
    std::unique_ptr<ProfileUpdate> update = ProfileUpdate::Begin(path_, writeProblem_);
    if (update == nullptr) {
        return false;
    }
    std::string text = update->Text();
    // A file that starts with a byte-order mark keeps it: the editor that
    // wrote it will expect it there.
    const bool marked = StripByteOrderMark(text);
    std::vector<std::string> lines = SplitLines(text);
    SetEntry(lines, section, entry, value);
    text = (marked ? std::string(kUtf8ByteOrderMark) : std::string()) + JoinLines(lines);
    if (text.size() > kMaxProfileBytes) {
        writeProblem_ = "the settings would make " + path_ + " larger than 1 MiB";
        return false;
    }
    if (!update->Commit(text)) {
        writeProblem_ = "writing " + path_ + " failed";
        return false;
    }
    return true;
}

std::optional<int> ParseProfileInt(const std::string& text) {
    // One rule for both ends: every character the C library counts as white
    // space is dropped, so "\v7" and "7\v" read alike.
    const char* kWhiteSpace = " \t\n\v\f\r";
    const size_t begin = text.find_first_not_of(kWhiteSpace);
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    const std::string trimmed = text.substr(begin, text.find_last_not_of(kWhiteSpace) - begin + 1);
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(trimmed.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string DefaultProfilePath(const std::string& executableName) {
    std::string folder;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] != '\0') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : ".") + "/.config";
    }
    return folder + "/" + executableName + ".ini";
}

}  // namespace velno::platform
