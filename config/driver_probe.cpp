// Loading a driver for the selection dialog, one step at a time.
#include "config/driver_probe.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include "config/bounded_call.h"
#include "platform/dynamic_library.h"
#include "platform/guarded_buffer.h"
#include "platform/host.h"
#include "session/driver_contract.h"
#include "velno/driver.h"

namespace velno {
namespace {

// Room handed to DriverDescription. Drivers are promised 128 bytes, but one
// that writes a little past them must not corrupt the dialog (and with it
// every other driver's listing): the call gets far more, away from the heap,
// and a guard right after it stops one that writes further still.
constexpr size_t kDescriptionRoom = 64 * 1024;

// How long the dialog waits for a driver to describe itself. A driver is
// loaded and asked only to fill a buffer: anything slower is stuck.
constexpr std::chrono::seconds kProbeLimit{3};

// The listing as a driver gives it, filled on the probing thread.
struct ProbeResult {
    std::string description;
    int hasConfig = 0;
    int noPort = 0;
};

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

// Asks the driver for its listing. The buffer is cleared before the call, so
// a driver that writes nothing gives "" and one that writes no terminator is
// cut like a longer text: at the 127 characters drivers are promised.
void Describe(const platform::DynamicLibrary& driver, DriverDescriptionFn describe,
              platform::GuardedBuffer& buffer, const std::string& path, ProbeResult& result) {
    {
        platform::OverrunWatch watch(
            buffer, "velno: the telescope driver " + path +
                        " wrote past the end of the buffer its DriverDescription was given (" +
                        std::to_string(DRIVER_DESCRIPTION_SIZE) +
                        " bytes promised); the program is stopped before its memory is damaged.");
        describe(buffer.Data());
    }
    buffer.Data()[DRIVER_DESCRIPTION_SIZE - 1] = '\0';
    result.description = buffer.Data();
    result.hasConfig = FindEntryPoint<EntryPoint::DriverConfig>(driver) != nullptr ? 1 : 0;
    result.noPort = ManagesOwnConnection(driver);
}

// Driver files that did not answer in time, in this process: asked again,
// they would only keep another thread and the user waiting.
std::mutex stuckLock;
std::set<std::string> stuckDrivers;

bool KnownStuck(const std::string& path) {
    std::lock_guard<std::mutex> hold(stuckLock);
    return stuckDrivers.count(path) != 0;
}

void ReportStuck(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(stuckLock);
        stuckDrivers.insert(path);
    }
    platform::Host().ShowMessage(
        "The telescope driver " + path + " did not describe itself within " +
            std::to_string(kProbeLimit.count()) + " seconds; it is left out of the list.",
        MessageIcon::Error);
}

}  // namespace

std::optional<DriverListEntry> ProbeDriver(const std::string& folder, const std::string& fileName) {
    const std::string path = folder + fileName;
    if (KnownStuck(path)) {
        return std::nullopt;
    }
    std::shared_ptr<platform::DynamicLibrary> driver = OpenDriverFile(folder, fileName);
    if (driver == nullptr) {
        return std::nullopt;
    }
    auto describe = FindEntryPoint<EntryPoint::DriverDescription>(*driver);
    std::shared_ptr<platform::GuardedBuffer> buffer =
        platform::GuardedBuffer::Create(kDescriptionRoom);
    if (describe == nullptr || buffer == nullptr) {
        return std::nullopt;
    }
    // The probing thread owns the module, the buffer and the result, so a
    // driver stuck in its call is left with everything it may still touch.
    auto result = std::make_shared<ProbeResult>();
    const bool answered =
        CallWithin([driver, describe, buffer, path,
                    result] { Describe(*driver, describe, *buffer, path, *result); },
                   kProbeLimit);
    if (!answered) {
        ReportStuck(path);
        return std::nullopt;
    }
    DriverListEntry entry;
    entry.m_strFileName = fileName;
    entry.m_strDescription = result->description;
    entry.m_bHasConfig = result->hasConfig;
    entry.m_bNoPort = result->noPort;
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
