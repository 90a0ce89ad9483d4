// velno-alpaca's host application object. The profile is telescopectl's:
// the user's INI file (velno-alpaca.ini) with this run's choices laid over
// it. Nobody sits at a server to close message boxes, so the library's
// messages go to the log and are also kept, so that the request that caused
// them can hand them to its client. The driver-selection dialog is run by
// the setup page, never on a console.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "command_line_host.h"

namespace velno_alpaca {

class ServerHost : public velno::programs::CommandLineHost {
  public:
    /// What runs the dialog when the library shows it: answers kDialogOk or
    /// kDialogCancel.
    using DialogRunner = std::function<int(CDriverSelectDlg&)>;

    ServerHost(std::string profilePath, std::ostream& log);

    // The profile is read and written from the library's thread and from
    // request threads (the site, the setup form): one at a time.
    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    void WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    void WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    void ShowMessage(const std::string& text, velno::MessageIcon icon) override;
    /// As ShowMessage; the kept text ends with the reason in brackets.
    void ShowMessageWithReason(const std::string& text, velno::MessageIcon icon,
                               const std::string& reason) override;
    int RunDriverSelectDialog(CDriverSelectDlg& dialog) override;

    /// The messages shown since the last call, one line each; clears them.
    std::string TakeMessages();
    /// The dialog runner for the next dialogs (empty: cancel at once).
    void SetDialogRunner(DialogRunner runner);

  private:
    std::recursive_mutex profileMutex_;
    std::mutex mutex_;
    std::string messages_;
    DialogRunner runner_;
};

}  // namespace velno_alpaca
