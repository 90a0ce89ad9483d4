// The default host application object: an INI profile, the running
// executable, and the console for messages and the selection dialog.
#pragma once

#include "platform/ini_profile.h"
#include "velno/host_application.h"

namespace velno::hosts {

class ConsoleHostApplication : public HostApplication {
  public:
    ConsoleHostApplication();

    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    void WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    void WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    std::string ExecutablePath() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    int RunDriverSelectDialog(CDriverSelectDlg& dialog) override;
    /// The message block, with "reason: ..." as its last line.
    void ShowMessageWithReason(const std::string& text, MessageIcon icon,
                               const std::string& reason) override;

    /// Why the profile file cannot be used, or "".
    std::string ProfileProblem() const;

  private:
    void TellProfileProblemOnce();
    platform::IniProfile profile_;
};

}  // namespace velno::hosts
