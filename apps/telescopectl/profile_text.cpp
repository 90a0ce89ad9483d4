// Profile text.
#include "profile_text.h"

#include <cctype>
#include <sstream>

namespace telescopectl {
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

std::optional<std::string> SectionName(const std::string& line) {
    std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') {
        return std::nullopt;
    }
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Applies one entry to the lines.
void Apply(std::vector<std::string>& lines, const ProfileEntry& e) {
    std::vector<std::string> kept;
    std::optional<size_t> sectionHeader;
    bool inSection = false;
    for (const std::string& line : lines) {
        if (auto name = SectionName(line)) {
            inSection = EqualNoCase(*name, e.section);
            if (inSection && !sectionHeader) {
                sectionHeader = kept.size();
            }
        } else if (inSection) {
            auto name = EntryName(line);
            if (name && EqualNoCase(*name, e.entry)) {
                continue;
            }
        }
        kept.push_back(line);
    }
    const std::string newLine = e.entry + "=" + e.value;
    if (sectionHeader) {
        kept.insert(kept.begin() + static_cast<long>(*sectionHeader) + 1, newLine);
    } else {
        kept.push_back("[" + e.section + "]");
        kept.push_back(newLine);
    }
    lines = std::move(kept);
}

}  // namespace

std::optional<std::string> ReadProfileEntry(const std::string& text, const std::string& section,
                                            const std::string& entry) {
    bool inSection = false;
    for (const std::string& line : Lines(text)) {
        if (auto name = SectionName(line)) {
            inSection = EqualNoCase(*name, section);
            continue;
        }
        auto name = EntryName(line);
        if (inSection && name && EqualNoCase(*name, entry)) {
            return Trim(line.substr(line.find('=') + 1));
        }
    }
    return std::nullopt;
}

std::string OverlayProfile(const std::string& original, const std::vector<ProfileEntry>& entries) {
    std::vector<std::string> lines = Lines(original);
    for (const ProfileEntry& entry : entries) {
        Apply(lines, entry);
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

}  // namespace telescopectl
