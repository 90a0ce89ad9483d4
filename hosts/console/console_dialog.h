// The driver-selection dialog as a text form on the terminal, shown by the
// console host and by telescopectl's own host object.
#pragma once

class CDriverSelectDlg;

namespace velno::hosts {

/// The selection dialog as a text form on the terminal (standard input and
/// standard error). Returns kDialogOk or kDialogCancel.
int RunConsoleDriverSelectDialog(CDriverSelectDlg& dialog);

}  // namespace velno::hosts
