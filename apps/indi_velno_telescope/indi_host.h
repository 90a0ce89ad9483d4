// The host application object of indi_velno_telescope: the library's profile
// is the device's INDI options, its messages go to the INDI client log, and
// it never opens a window or asks on a console.
#pragma once

#include <functional>
#include <string>

#include "velno/host_application.h"

namespace velno_indi {

/// What the INDI options give the library: the driver file in the installed
/// drivers folder, the port number (COMn) and the device that COMn stands
/// for ("" leaves the library's own mapping, COM1 = /dev/ttyS0 and so on).
struct HostSettings {
    std::string driverFile = "simulator.drv";
    int port = 1;
    std::string portDevice;
};

class IndiHost : public velno::HostApplication {
  public:
    using MessageSink = std::function<void(const std::string& text, velno::MessageIcon icon)>;

    /// Registers itself with the library; unregisters in the destructor.
    explicit IndiHost(MessageSink sink);
    ~IndiHost() override;
    IndiHost(const IndiHost&) = delete;
    IndiHost& operator=(const IndiHost&) = delete;

    void SetSettings(const HostSettings& settings) { settings_ = settings; }
    const HostSettings& Settings() const { return settings_; }

    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    void WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    void WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    std::string ExecutablePath() override;
    void ShowMessage(const std::string& text, velno::MessageIcon icon) override;
    /// The message, then "Reason: ..." as a message of its own.
    void ShowMessageWithReason(const std::string& text, velno::MessageIcon icon,
                               const std::string& reason) override;
    bool FindString(int id, std::string& text) override;
    int RunDriverSelectDialog(CDriverSelectDlg& dialog) override;

  private:
    MessageSink sink_;
    HostSettings settings_;
};

/// The library's multi-line message texts as one line for a log, control
/// characters shown escaped (the texts hold names clients gave).
std::string OneLine(const std::string& text);

}  // namespace velno_indi
