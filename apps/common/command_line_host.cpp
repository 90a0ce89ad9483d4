// The host application object of a program run from the command line.
#include "command_line_host.h"

#include <cctype>
#include <optional>

#include "base/shown_text.h"
#include "hosts/console/console_dialog.h"
#include "system.h"

namespace velno::programs {
namespace {

// The cast to unsigned char matters because std::tolower is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

CommandLineHost::CommandLineHost(std::string program, std::string profilePath,
                                 std::ostream& messages)
    : program_(std::move(program)), profile_(std::move(profilePath)), messages_(messages) {}

// Folding both parts makes lookups in runValues_ ignore case: ("Telescope", "Port") and
// ("TELESCOPE", "port") share one key.
CommandLineHost::Key CommandLineHost::KeyOf(const std::string& section, const std::string& entry) {
    return {Lower(section), Lower(entry)};
}

void CommandLineHost::SetForThisRun(const std::string& section, const std::string& entry,
                                    const std::string& value) {
    // Besides replacing an earlier value under the same key, this makes runValues_ non-empty,
    // which is what turns WriteProfileString away from the file.
    runValues_[KeyOf(section, entry)] = value;
}

void CommandLineHost::TellProfileProblemOnce() {
    const std::string problem = profile_.NewProblem();
    if (!problem.empty()) {
        messages_ << program_ << ": "
                  << velno::platform::UnusableProfileMessage(profile_.Path(), problem) << "\n";
    }
}

std::string CommandLineHost::GetProfileString(const std::string& section, const std::string& entry,
                                              const std::string& defaultValue) {
    // Values of this run win, and a hit returns before the profile is asked for problems or read.
    auto run = runValues_.find(KeyOf(section, entry));
    if (run != runValues_.end()) {
        return run->second;
    }
    TellProfileProblemOnce();
    return profile_.Read(section, entry).value_or(defaultValue);
}

int CommandLineHost::GetProfileInt(const std::string& section, const std::string& entry,
                                   int defaultValue) {
    auto run = runValues_.find(KeyOf(section, entry));
    if (run == runValues_.end()) {
        // Told only when the answer has to come from the file; a run value does not depend on it.
        TellProfileProblemOnce();
    }
    auto text = run != runValues_.end() ? std::optional<std::string>(run->second)
                                        : profile_.Read(section, entry);
    // The default stands in for a missing entry only. With a default of 1, an entry whose text
    // does not parse still gives 0.
    if (!text) {
        return defaultValue;
    }
    // As profile readers do: text that is no number reads as 0.
    return velno::platform::ParseProfileInt(*text).value_or(0);
}

void CommandLineHost::WriteProfileString(const std::string& section, const std::string& entry,
                                         const std::string& value) {
    // After a failed write the rest of the run's writes stay in memory too:
    // one wait for a busy profile is enough.
    if (!runValues_.empty() || !writeProblem_.empty()) {
        // Storing the value as a run value lets later reads in this run see it, although the file
        // keeps its old one.
        SetForThisRun(section, entry, value);
        return;
    }
    if (!profile_.Write(section, entry, value)) {
        // Keeping the reason also sets the condition tested above, so later writes go to memory
        // instead of trying the file again.
        writeProblem_ = profile_.WriteProblem();
        messages_ << program_ << ": could not save the settings in " << profile_.Path() << ": "
                  << writeProblem_ << "\n";
    }
}

void CommandLineHost::WriteProfileInt(const std::string& section, const std::string& entry,
                                      int value) {
    // Going through the string form applies the same choice between file and memory to numbers.
    WriteProfileString(section, entry, std::to_string(value));
}

std::string CommandLineHost::ExecutablePath() {
    // No separator is added here, so the folder text has to end with its own.
    return ExecutableFolder() + ExecutableName();
}

void CommandLineHost::ShowMessage(const std::string& text, velno::MessageIcon icon) {
    // An empty reason leaves the "reason:" line out of the block.
    ShowMessageWithReason(text, icon, std::string());
}

void CommandLineHost::ShowMessageWithReason(const std::string& text, velno::MessageIcon icon,
                                            const std::string& reason) {
    const char* kind = icon == velno::MessageIcon::Error ? "error" : "information";
    // The texts hold names from the profile and the command line.
    messages_ << "[telescope " << kind << "]\n" << velno::base::ShownLines(text) << "\n";
    if (!reason.empty()) {
        messages_ << "reason: " << velno::base::ShownLines(reason) << "\n";
    }
    // Ends the block with a blank line and flushes it, so the message is out before the run goes
    // on.
    messages_ << std::endl;
}

int CommandLineHost::RunDriverSelectDialog(CDriverSelectDlg& dialog) {
    return velno::hosts::RunConsoleDriverSelectDialog(dialog);
}

HostRegistration::HostRegistration(velno::HostApplication& host) {
    // Only the address is handed over, so the host must outlive this object: declare the host
    // first.
    velno::RegisterHostApplication(&host);
}

HostRegistration::~HostRegistration() {
    // Registers null, not whatever host was there before, so registrations should not be nested.
    velno::RegisterHostApplication(nullptr);
}

}  // namespace velno::programs
