// The session record: one per loaded library, shared by every CTelescope
// object in the process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "serial/serial_link.h"
#include "session/driver_contract.h"
#include "velno/driver.h"

class CTelescope;

namespace velno {

constexpr int kSlewTargetSize = 128;

struct SessionState {
    int16_t PortNumber = 0;
    std::array<char, kSlewTargetSize> SlewTarget{};
    std::string DriverFileName;
    std::unique_ptr<platform::DynamicLibrary> DriverModule;
    // The entry points bound for the session: those of the capabilities the
    // driver announced (written only while binding, never cleared) and the
    // optional ones it exports (all rebound at every binding).
    BoundEntryPoints Entries;
    // The serial link: ring, port and reader, Connected and CommTimeout.
    SerialLink Link;
    // The CTelescope objects this library's constructor set up and whose
    // destructor has not run, by address; the connection state is set up by
    // the first. A copy that a host's compiler made never passes through the
    // constructor, so it is not here and its destruction changes nothing.
    std::vector<const CTelescope*> Objects;
};

/// The one session record of this library.
SessionState& State();

/// True while a session is open or being opened: a driver is loaded. The
/// operations and closing use it so that they never call into a driver that
/// has been unloaded, whatever the capability fields still say.
inline bool DriverLoaded() {
    return State().DriverModule != nullptr;
}

/// The session's bound entry point `Id`, or nullptr when no driver is loaded
/// or none is bound there (a capability not announced, an optional entry
/// point not exported).
template <EntryPoint Id>
EntryFunction<Id> BoundEntry() {
    return DriverLoaded() ? State().Entries.Get<Id>() : nullptr;
}

}  // namespace velno
