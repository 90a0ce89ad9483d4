// CTelescope::Configure: the driver-selection dialog, and storing what the
// user confirmed.
#include "platform/host.h"
#include "res/resource_ids.h"
#include "session/session_state.h"
#include "velno/driver_select_dialog.h"
#include "velno/telescope.h"

void CTelescope::Configure() {
    CDriverSelectDlg dialog;
    velno::HostApplication& host = velno::platform::Host();
    dialog.m_strDriverFile = velno::State().DriverFileName;
    dialog.m_nPort = GetCommPort();
    if (host.RunDriverSelectDialog(dialog) != velno::IDOK) {
        return;
    }
    // The port first, then the driver; each session field is set before
    // its profile entry is written. Failed writes are not reported: the
    // session fields already hold the choice for the rest of the run.
    SetCommPort(static_cast<short>(dialog.m_nPort));
    host.WriteProfileInt("Telescope", "Port", GetCommPort());
    velno::State().DriverFileName = dialog.m_strDriverFile;
    host.WriteProfileString("Telescope", "Driver", velno::State().DriverFileName);
}
