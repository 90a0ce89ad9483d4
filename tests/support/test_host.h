// Test support: a host application object that records what the library
// shows, keeps the profile in memory and places the host's executable in a
// temporary folder whose drivers/ holds the fixture drivers a test installs.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "velno/host_application.h"

namespace velno::test {

/// true in the Windows build (natively or under wine).
constexpr bool RunsOnWindows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

/// The folder separator the library writes into paths on this OS.
inline const std::string kSeparator(1,
                                    static_cast<char>(std::filesystem::path::preferred_separator));

/// A temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct ShownMessage {
    std::string text;
    MessageIcon icon;
    /// What the library gave as the reason (ShowMessageWithReason), else "".
    std::string reason = {};
    /// The words and the icon: what every host shows.
    bool operator==(const ShownMessage& other) const {
        return text == other.text && icon == other.icon;
    }
};

class TestHost : public HostApplication {
  public:
    /// Registers itself with the library; unregisters in the destructor.
    TestHost();
    ~TestHost() override;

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
    void ShowMessageWithReason(const std::string& text, MessageIcon icon,
                               const std::string& reason) override;

    /// Copies the fixture driver `variant` (e.g. "fixture_no_query") into
    /// drivers/ under `name` (default: variant + ".drv").
    void InstallDriver(const std::string& variant, const std::string& name = "");
    std::filesystem::path DriverFolder() const { return folder_.path() / "drivers"; }

    /// Lines the fixture drivers logged since the last call, and clears them.
    std::vector<std::string> TakeDriverLog();
    std::filesystem::path DriverLogPath() const { return folder_.path() / "driver.log"; }

    std::vector<ShownMessage> messages;
    /// Profile writes in order, as "Section/Entry=value".
    std::vector<std::string> profileWrites;
    std::map<std::pair<std::string, std::string>, std::string> profile;
    /// Called from ShowMessage, e.g. to look at the session while a message is up.
    std::function<void(const ShownMessage&)> onMessage;
    /// What RunDriverSelectDialog does; default: cancel.
    std::function<int(CDriverSelectDlg&)> onDialog;
    std::string executablePath;

  private:
    TempDir folder_;
};

}  // namespace velno::test
