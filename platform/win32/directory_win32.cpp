// Windows implementation of the folder listing: FindFirstFileW on
// "<folder>*<extension>", folders skipped by their attribute.
#include <windows.h>

#include <algorithm>

#include "base/win32/wide_text.h"
#include "platform/directory.h"

namespace velno::platform {
namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The pattern "*.drv" also matches "x.drvx" through the short 8.3 name; only
// names that really end in the extension are kept.
bool EndsWithWithoutCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::string WithSeparator(const std::string& folder) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') {
        return folder;
    }
    return folder + '\\';
}

}  // namespace

std::vector<std::string> ListFilesWithExtension(const std::string& folder,
                                                const std::string& extension) {
    std::vector<std::string> names;
    const std::wstring pattern = base::win32::Widen(WithSeparator(folder) + "*" + extension);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::string name = base::win32::Narrow(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            EndsWithWithoutCase(name, extension)) {
            names.push_back(std::move(name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace velno::platform
