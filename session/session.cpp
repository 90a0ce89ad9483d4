// Opening and closing a session.
#include "platform/host.h"
#include "res/resource_ids.h"
#include "session/driver_binding.h"
#include "session/driver_contract.h"
#include "session/messages.h"
#include "session/session_state.h"
#include "velno/telescope.h"

using namespace velno;

namespace {

// Asks the driver to take control. A missing DriverInitConnection is
// reported and counts as an answer of 0.
int InitConnection(int timeout) {
    auto init = FindEntryPoint<EntryPoint::DriverInitConnection>(*State().DriverModule);
    if (init == nullptr) {
        ReportMissingEntryPoint(RowOf(EntryPoint::DriverInitConnection).name);
        return 0;
    }
    return init(timeout);
}

// Serial mode: open the port (which sets Connected and starts the reader).
// On failure the message is shown and the driver unloaded. A wire trace
// that could not be started is reported, but the session goes on: the
// trace is a help, not a part of controlling the telescope.
bool ProvideSerialPort(const CommsParameters& comms) {
    PortOpenResult port = State().Link.OpenSerialPort(State().PortNumber, comms);
    if (port.outcome == PortOutcome::PortOpened) {
        if (port.traceFailed) {
            ShowError("Unable to start the wire trace at %s: %s; the session goes on without it",
                      State().Link.TracePath(), port.traceProblem);
        }
        return true;
    }
    if (port.outcome == PortOutcome::PortOpenFailed) {
        ShowFailure("Unable to open %s", port.portName, port.reason, port.portName);
    } else {
        ShowError("Unable to configure port %s", port.portName);
    }
    UnloadDriver();
    return false;
}

}  // namespace

int CTelescope::OpenCommSession() {
    // A second opening would rebind over the running session's driver and
    // port; the session that is open stays as it is.
    if (DriverLoaded()) {
        return 0;
    }
    auto comms = BindDriver(*this);
    if (!comms) {
        return 0;
    }
    SessionState& state = State();
    if (m_bNoSerialPort == 0 && !ProvideSerialPort(*comms)) {
        return 0;
    }
    const int answer = InitConnection(m_bNoSerialPort != 0 ? 0 : state.Link.CommTimeout());
    if (answer == 0) {
        ShowResourceMessage(IDS_NO_RESPONSE, MessageIcon::Error);
        CloseCommSession();
        return 0;
    }
    state.Link.SetConnected(true);
    ShowResourceMessage(IDS_UNDER_CONTROL, MessageIcon::Information);
    return 1;
}

int CTelescope::CloseCommSession() {
    // Outside a session there is no driver to shut down: the capability
    // fields may still hold the last driver's answers, but its code is gone.
    if (!DriverLoaded()) {
        return 1;
    }
    SessionState& state = State();
    auto shutdown = state.Entries.Get<EntryPoint::DriverShutdown>();
    if (m_bCanShutdown != 0 && shutdown != nullptr) {
        shutdown();
    }
    state.Link.SetConnected(false);
    if (m_bNoSerialPort == 0) {
        state.Link.CloseSerialPort();
    }
    UnloadDriver();
    return 1;
}
