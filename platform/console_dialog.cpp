// The driver-selection dialog on the console (placeholder until the dialog lands).
#include "platform/console_host_application.h"

namespace velno::platform {

int RunConsoleDriverSelectDialog(CDriverSelectDlg&) {
    return kDialogCancel;
}

}  // namespace velno::platform
