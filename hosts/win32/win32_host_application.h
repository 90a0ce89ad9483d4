// The default host application object on Windows: an INI profile in
// %APPDATA%, the running executable, message boxes and the Win32 dialog.
#pragma once

#include "platform/ini_profile.h"
#include "velno/host_application.h"

namespace velno::hosts::win32 {

class Win32HostApplication : public HostApplication {
  public:
    Win32HostApplication();

    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    void WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    void WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    std::string ExecutablePath() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    /// One message box: `text`, an empty line, then `reason`.
    void ShowMessageWithReason(const std::string& text, MessageIcon icon,
                               const std::string& reason) override;
    int RunDriverSelectDialog(CDriverSelectDlg& dialog) override;

    /// Why the profile file cannot be used, or "".
    std::string ProfileProblem() const;

  private:
    void TellProfileProblemOnce();
    platform::IniProfile profile_;
};

/// %APPDATA%\<executable name>.ini (UTF-8).
std::string ProfilePathFor(const std::string& executablePath);

}  // namespace velno::hosts::win32
