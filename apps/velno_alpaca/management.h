// The Alpaca management API (apiversions, description, configureddevices)
// and the device's UniqueID.
#pragma once

#include <string>

#include "alpaca_protocol.h"

namespace velno_alpaca {

/// A UniqueID that stays the same across runs: the one stored in the
/// profile (section "Alpaca", entry "UniqueID"), or, the first time, a new
/// random UUID (version 4) that is then stored. `read` and `write` reach
/// the profile.
std::string DeviceUniqueId(const std::function<std::string()>& read,
                           const std::function<void(const std::string&)>& write);

/// True for "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in hexadecimal digits.
bool LooksLikeUuid(const std::string& text);

struct ServerDescription {
    std::string version;
    std::string deviceName;
    std::string uniqueId;
};

/// The Value of each management member; nothing for an unknown path.
std::optional<Json> ManagementValue(const std::string& path, const ServerDescription& server);

}  // namespace velno_alpaca
