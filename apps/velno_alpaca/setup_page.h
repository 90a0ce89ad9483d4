// The setup pages: a small HTML form that lists the installed drivers by
// their descriptions and the COM port, and stores the choice by running the
// library's own driver-selection dialog (CTelescope::Configure) with the
// form's answers, so the profile holds exactly what the dialog stores. The
// form is refused while a session is open, and only the drivers the dialog
// lists can be chosen: no file name or path is taken from a request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library_worker.h"
#include "server_host.h"

namespace velno_alpaca {

struct DriverChoice {
    std::string fileName;
    std::string description;
};

/// What the dialog shows: the drivers in list order, the selected one's
/// file name, and the port's text.
struct SetupState {
    std::vector<DriverChoice> drivers;
    std::string selectedFile;
    std::string portText;
};

/// The outcome of a submitted form.
struct SetupResult {
    bool stored = false;
    bool inUse = false;   // refused: the telescope is connected or connecting
    std::string message;  // the dialog's validation message, or why not
};

/// Runs the dialog on the worker and reads what it shows (then cancels it);
/// nothing when the library's thread stayed busy.
std::optional<SetupState> ReadSetup(velno::programs::LibraryWorker& worker, ServerHost& host);
/// Runs the dialog on the worker with `driverFile` selected and `portText`
/// in the port box, and presses OK; unless `idle`, asked on the worker
/// first (so that no connect can start between the question and the
/// dialog), answers false.
SetupResult ApplySetup(velno::programs::LibraryWorker& worker, ServerHost& host,
                       const std::string& driverFile, const std::string& portText,
                       std::function<bool()> idle);

/// The pages. `token` is the form's anti-forgery value; `notice` is shown
/// above the form (plain text, escaped here). Without `shown` (the dialog
/// could not run) the page holds the notice alone. `inUse`: the telescope
/// is connected or connecting, and the page says so instead of the form.
std::string SetupIndexPage();
std::string SetupFormPage(const std::optional<SetupState>& shown, const std::string& token,
                          const std::string& notice, bool inUse);

std::string HtmlEscape(const std::string& text);

}  // namespace velno_alpaca
