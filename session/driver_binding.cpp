// BindDriver: loads the session's driver and binds it row by row from the
// driver contract: the two required look-ups first, then DriverQuery asked
// each Queried row's code in row order, then every Optional row.
#include "session/driver_binding.h"

#include "session/driver_contract.h"
#include "session/messages.h"
#include "session/session_state.h"
#include "velno/telescope.h"

namespace velno {
namespace {

// Loads the session's driver; shows the load message and answers false when
// the file may not or does not load.
bool LoadSessionDriver() {
    SessionState& state = State();
    const std::string folder = DriverFolder();
    const std::string path = folder + state.DriverFileName;
    std::string reason;
    state.DriverModule = OpenDriverFile(folder, state.DriverFileName, &reason);
    if (state.DriverModule == nullptr) {
        ShowFailure("Unable to load the telescope driver:\n%s", path, reason, "driver " + path);
        return false;
    }
    return true;
}

// Looks up an entry point the session cannot do without; when it is missing,
// reports it, unloads the driver and answers nullptr.
template <EntryPoint Id>
EntryFunction<Id> RequireEntryPoint() {
    auto function = FindEntryPoint<Id>(*State().DriverModule);
    if (function == nullptr) {
        ReportMissingEntryPoint(RowOf(Id).name);
        UnloadDriver();
    }
    return function;
}

// Asks `query` each Queried row's code in row order, keeps the answer in the
// row's field and binds the row's entry point for a nonzero answer. A slot
// whose code is answered 0 keeps its earlier value. False (reported, driver
// unloaded) at the first nonzero answer whose entry point is missing; the
// later codes are not asked.
bool BindQueriedEntryPoints(CTelescope& telescope, DriverQueryFn query) {
    SessionState& state = State();
    for (const EntryPointRow& row : kDriverContract) {
        if (row.role != EntryRole::Queried) {
            continue;
        }
        telescope.*row.capability = query(row.queryCode);
        if (telescope.*row.capability == 0) {
            continue;
        }
        void* address = state.DriverModule->Symbol(row.name);
        state.Entries.Set(row.id, address);
        if (address == nullptr) {
            ReportMissingEntryPoint(row.name);
            UnloadDriver();
            return false;
        }
    }
    return true;
}

// Binds every Optional row: a missing one leaves its slot null, so nothing
// of an earlier driver survives into this session. Shows nothing.
void BindOptionalEntryPoints() {
    SessionState& state = State();
    for (const EntryPointRow& row : kDriverContract) {
        if (row.role == EntryRole::Optional) {
            state.Entries.Set(row.id, state.DriverModule->Symbol(row.name));
        }
    }
}

}  // namespace

void ReportMissingEntryPoint(const std::string& name) {
    ShowError("Unable to locate function %s in driver %s", name, State().DriverFileName);
}

void UnloadDriver() {
    State().DriverModule.reset();
}

std::optional<CommsParameters> BindDriver(CTelescope& telescope) {
    if (!LoadSessionDriver()) {
        return std::nullopt;
    }
    auto getComms = RequireEntryPoint<EntryPoint::DriverGetCommsParameters>();
    if (getComms == nullptr) {
        return std::nullopt;
    }
    CommsParameters comms;
    getComms(&comms.baudRate, &comms.parity, &comms.byteSize, &comms.stopBits);
    telescope.m_bNoSerialPort = comms.baudRate == BAUD_NO_SERIAL_PORT ? 1 : 0;

    // Every driver must answer the queries; one without DriverQuery is
    // reported like any other missing function and never called.
    auto query = RequireEntryPoint<EntryPoint::DriverQuery>();
    if (query == nullptr || !BindQueriedEntryPoints(telescope, query)) {
        return std::nullopt;
    }
    BindOptionalEntryPoints();
    return comms;
}

}  // namespace velno
