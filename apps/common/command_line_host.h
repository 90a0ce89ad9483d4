// The host application object of a program run from the command line
// (telescopectl, velno-alpaca), registered with the library in place of its
// default console host.
//
// A command-line tool has nobody to press Enter at each message, so the
// library's messages are printed with their kind and the run goes on. The
// profile is the user's INI file with this run's choices (--driver,
// --simulator) laid over it; while such choices are in force nothing is
// written to the file, so a run-only choice never becomes a saved one. The
// driver-selection dialog is the console form.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "platform/ini_profile.h"
#include "velno/host_application.h"

namespace velno::programs {

class CommandLineHost : public velno::HostApplication {
  public:
    /// `program`: the name its own messages start with; `profilePath`: the
    /// INI file the profile is kept in; `messages`: where the library's
    /// messages are printed.
    CommandLineHost(std::string program, std::string profilePath, std::ostream& messages);

    /// Makes `value` the entry's value for this run only. From the first
    /// such value on, writes stay in memory too.
    void SetForThisRun(const std::string& section, const std::string& entry,
                       const std::string& value);

    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    void WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    void WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    std::string ExecutablePath() override;
    void ShowMessage(const std::string& text, velno::MessageIcon icon) override;
    /// The message block, with "reason: ..." as its last line.
    void ShowMessageWithReason(const std::string& text, velno::MessageIcon icon,
                               const std::string& reason) override;
    int RunDriverSelectDialog(CDriverSelectDlg& dialog) override;

    /// Why the profile file cannot be used ("" when it can or is absent).
    std::string ProfileProblem() const { return profile_.Problem(); }
    /// Why a write of this run failed; "" when none did.
    const std::string& WriteProblem() const { return writeProblem_; }
    /// Whether this run's values come (partly) from outside the profile.
    bool HasRunValues() const { return !runValues_.empty(); }

  private:
    void TellProfileProblemOnce();

    using Key = std::pair<std::string, std::string>;  // section, entry in lower case
    static Key KeyOf(const std::string& section, const std::string& entry);

    std::string program_;
    velno::platform::IniProfile profile_;
    std::ostream& messages_;
    std::map<Key, std::string> runValues_;
    std::string writeProblem_;
};

/// Registers a host object for as long as it lives.
class HostRegistration {
  public:
    explicit HostRegistration(velno::HostApplication& host);
    ~HostRegistration();
    HostRegistration(const HostRegistration&) = delete;
    HostRegistration& operator=(const HostRegistration&) = delete;
};

}  // namespace velno::programs
