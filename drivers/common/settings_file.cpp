#include "common/settings_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "base/profile_file.h"

namespace velno::drivers {
namespace fs = std::filesystem;
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The lines of `text`, each without its line break.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// The lower-case key of a "key = value" line; empty for any other line.
std::string KeyOf(std::string_view line) {
    line = Trim(line);
    const std::size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || line.front() == ';' ||
        equals == std::string_view::npos) {
        return {};
    }
    return Lower(Trim(line.substr(0, equals)));
}

bool BreaksLines(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Whether "key = value" reads back as this key and value.
bool Storable(const std::string& key, const std::string& value) {
    return !key.empty() && Trim(key) == key && key.find('=') == std::string::npos &&
           key.front() != '#' && key.front() != ';' && !BreaksLines(key) && !BreaksLines(value);
}

// `current` with every line of a key in `entries` set to its new value and
// the keys it lacks added at the end; all other lines as they were.
std::string WithEntries(std::string_view current,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<bool> written(entries.size(), false);
    std::string text;
    for (std::string_view line : Lines(current)) {
        const std::string key = KeyOf(line);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& e) { return Lower(e.first) == key; });
        if (key.empty() || entry == entries.end()) {
            text += line;
        } else {
            text += entry->first + " = " + entry->second;
            written[static_cast<std::size_t>(entry - entries.begin())] = true;
        }
        text += '\n';
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!written[i]) {
            text += entries[i].first + " = " + entries[i].second + "\n";
        }
    }
    return text;
}

// Creates the folder of `path`; false with `error` set when it cannot.
bool MakeFolderFor(const fs::path& path, std::string& error) {
    if (path.empty()) {
        error = "neither XDG_CONFIG_HOME nor HOME names a folder for settings";
        return false;
    }
    std::error_code code;
    fs::create_directories(path.parent_path(), code);
    if (code) {
        error = "cannot create " + path.parent_path().string() + ": " + code.message();
        return false;
    }
    return true;
}

// Why an update of `path` could not begin, for the user to act on.
std::string WhyNotWritable(const fs::path& path) {
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    const std::string prefix = "cannot write " + path.string() + ": ";
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return prefix + "it is not a regular file";
    }
    if (fs::is_regular_file(status)) {
        if (fs::file_size(path, code) > base::kMaxProfileBytes) {
            return prefix + "it is too large to be a settings file";
        }
        constexpr fs::perms kWrite =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if ((status.permissions() & kWrite) == fs::perms::none) {
            return prefix + "it is marked read-only, so it is left as it is";
        }
    }
    return prefix + "it cannot be opened for writing or locked";
}

// Runs one locked read-modify-write of `path`: `edit` turns the current text
// into the new one.
template <typename Edit>
bool EditSettingsFile(const fs::path& path, std::string& error, Edit edit) {
    if (!MakeFolderFor(path, error)) {
        return false;
    }
    const std::unique_ptr<base::ProfileUpdate> update = base::ProfileUpdate::Begin(path.string());
    if (update == nullptr) {
        error = WhyNotWritable(path);
        return false;
    }
    if (!update->Commit(edit(update->Text()))) {
        error = "cannot write " + path.string() + " (it is left as it was)";
        return false;
    }
    return true;
}

}  // namespace

SettingsMap ParseSettings(std::string_view text) {
    SettingsMap settings;
    for (std::string_view line : Lines(text)) {
        std::string key = KeyOf(line);
        if (!key.empty()) {
            settings[std::move(key)] = std::string(Trim(line.substr(line.find('=') + 1)));
        }
    }
    return settings;
}

std::string FormatSettings(std::string_view header,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    for (std::string_view line : Lines(header)) {
        text += "# ";
        text += line;
        text += '\n';
    }
    for (const auto& [key, value] : entries) {
        text += key + " = " + value + "\n";
    }
    return text;
}

std::string ReadSettingsText(const fs::path& path) {
    if (path.empty()) {
        return {};
    }
    return base::ReadProfileFile(path.string()).value_or(std::string());
}

SettingsMap LoadSettingsFile(const fs::path& path) {
    return ParseSettings(ReadSettingsText(path));
}

bool SaveSettingsFile(const fs::path& path, const std::string& text, std::string& error) {
    return EditSettingsFile(path, error, [&](const std::string&) { return text; });
}

bool UpdateSettingsFile(const fs::path& path, std::string_view header,
                        const std::vector<std::pair<std::string, std::string>>& entries,
                        std::string& error) {
    for (const auto& [key, value] : entries) {
        if (!Storable(key, value)) {
            error = "refusing to store \"" + key +
                    "\": a key or value that would not read back "
                    "as written (a line break, or '=' or a comment sign in the key)";
            return false;
        }
    }
    return EditSettingsFile(path, error, [&](const std::string& current) {
        return Trim(current).empty() ? FormatSettings(header, entries)
                                     : WithEntries(current, entries);
    });
}

std::optional<bool> ParseYesNo(std::string_view value) {
    const std::string word = Lower(Trim(value));
    if (word == "yes" || word == "y" || word == "true" || word == "on" || word == "1") {
        return true;
    }
    if (word == "no" || word == "n" || word == "false" || word == "off" || word == "0") {
        return false;
    }
    return std::nullopt;
}

}  // namespace velno::drivers
