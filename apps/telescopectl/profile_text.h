// The host's profile as text: reading an entry and making a copy with some
// entries replaced. The library keeps its settings in an INI file
// (sections "[Name]", lines "Entry=Value", names matched without regard to
// case); telescopectl writes a private copy of it for runs that must not
// touch the user's saved settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace telescopectl {

struct ProfileEntry {
    std::string section;
    std::string entry;
    std::string value;
};

/// The value of `entry` in `section`, or empty when the text has none.
std::optional<std::string> ReadProfileEntry(const std::string& text, const std::string& section,
                                            const std::string& entry);

/// `original` with each of `entries` set: earlier lines for the same entry
/// are dropped, the new line goes into the section (added when missing).
/// Everything else is kept as it was.
std::string OverlayProfile(const std::string& original, const std::vector<ProfileEntry>& entries);

}  // namespace telescopectl
