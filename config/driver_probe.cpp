// Loading a driver for the selection dialog, one step at a time.
#include "config/driver_probe.h"

#include <vector>

#include "platform/dynamic_library.h"
#include "session/driver_contract.h"
#include "velno/driver.h"

namespace velno {
namespace {

// Room handed to DriverDescription. Drivers are promised 128 bytes, but one
// that writes past them must not corrupt the dialog (and with it every other
// driver's listing): the call gets far more, away from the stack.
constexpr size_t kDescriptionRoom = 64 * 1024;

// The driver's description, at most the 127 characters drivers are promised.
// The buffer is cleared before the call, so a driver that writes nothing
// gives "" and one that writes no terminator is cut like a longer text.
std::string ReadDescription(DriverDescriptionFn describe) {
    std::vector<char> buffer(kDescriptionRoom, '\0');
    describe(buffer.data());
    buffer[DRIVER_DESCRIPTION_SIZE - 1] = '\0';
    return buffer.data();
}

// A driver without DriverGetCommsParameters, or one that reports
// BAUD_NO_SERIAL_PORT, manages its own connection.
int ManagesOwnConnection(const platform::DynamicLibrary& driver) {
    auto getComms = FindEntryPoint<EntryPoint::DriverGetCommsParameters>(driver);
    if (getComms == nullptr) {
        return 1;
    }
    int baudRate = 0;
    int parity = 0;
    int byteSize = 0;
    int stopBits = 0;
    getComms(&baudRate, &parity, &byteSize, &stopBits);
    return baudRate == BAUD_NO_SERIAL_PORT ? 1 : 0;
}

}  // namespace

std::optional<DriverListEntry> ProbeDriver(const std::string& folder, const std::string& fileName) {
    auto driver = OpenDriverFile(folder, fileName);
    if (driver == nullptr) {
        return std::nullopt;
    }
    auto describe = FindEntryPoint<EntryPoint::DriverDescription>(*driver);
    if (describe == nullptr) {
        return std::nullopt;
    }
    DriverListEntry entry;
    entry.m_strFileName = fileName;
    entry.m_strDescription = ReadDescription(describe);
    entry.m_bHasConfig = FindEntryPoint<EntryPoint::DriverConfig>(*driver) != nullptr ? 1 : 0;
    entry.m_bNoPort = ManagesOwnConnection(*driver);
    return entry;
}

void RunDriverConfig(const std::string& folder, const std::string& fileName) {
    auto driver = OpenDriverFile(folder, fileName);
    if (driver == nullptr) {
        return;
    }
    if (auto configure = FindEntryPoint<EntryPoint::DriverConfig>(*driver)) {
        configure(driver->Handle());
    }
}

}  // namespace velno
