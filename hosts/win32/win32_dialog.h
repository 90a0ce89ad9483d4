// The driver-selection dialog as a real Win32 dialog.
#pragma once

class CDriverSelectDlg;

namespace velno::hosts::win32 {

/// Runs the dialog modally from template 1000 (the host executable's own
/// template when it has one, else the library's) with `dialog` behind it;
/// IDOK or IDCANCEL.
int RunDriverSelectDialog(CDriverSelectDlg& dialog);

}  // namespace velno::hosts::win32
