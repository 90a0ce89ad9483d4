// The management API and the stored UniqueID.
#include "management.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace velno_alpaca {

bool LooksLikeUuid(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

std::string NewUuid() {
    std::random_device entropy;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(entropy() & 0xFF);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace

std::string DeviceUniqueId(const std::function<std::string()>& read,
                           const std::function<void(const std::string&)>& write) {
    const std::string stored = read();
    if (LooksLikeUuid(stored)) {
        return stored;
    }
    const std::string made = NewUuid();
    write(made);
    return made;
}

std::optional<Json> ManagementValue(const std::string& path, const ServerDescription& server) {
    if (path == "/management/apiversions") {
        return Json::array({1});
    }
    if (path == "/management/v1/description") {
        return Json{{"ServerName", "velno-alpaca"},
                    {"Manufacturer", "velno"},
                    {"ManufacturerVersion", server.version},
                    {"Location", ""}};
    }
    if (path == "/management/v1/configureddevices") {
        return Json::array({Json{{"DeviceName", server.deviceName},
                                 {"DeviceType", "Telescope"},
                                 {"DeviceNumber", 0},
                                 {"UniqueID", server.uniqueId}}});
    }
    return std::nullopt;
}

}  // namespace velno_alpaca
