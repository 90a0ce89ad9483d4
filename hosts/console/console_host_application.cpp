// The default host application object.
#include "hosts/console/console_host_application.h"

#include <iostream>
#include <string>

#include "hosts/console/console_dialog.h"
#include "platform/executable_path.h"
#include "platform/path.h"
#include "platform/terminal.h"

namespace velno::hosts {

// Serves the library's host interface from a terminal: settings live in an INI profile whose path
// is derived from the running executable's name, and messages and the selection dialog use
// standard error and standard input. Each profile read first tells a newly found profile problem,
// then falls back to the caller's default when the entry is absent. Integer writes go through the
// string writer and plain messages through the variant with a reason.
ConsoleHostApplication::ConsoleHostApplication()
    : profile_(
          platform::DefaultProfilePath(platform::FileNameOf(platform::RunningExecutablePath()))) {}

std::string ConsoleHostApplication::ProfileProblem() const {
    return profile_.Problem();
}

void ConsoleHostApplication::TellProfileProblemOnce() {
    // An empty string means there is nothing to tell, and the read goes on silently. Otherwise the
    // message comes before the value is returned, and on a terminal it waits for Enter.
    const std::string problem = profile_.NewProblem();
    if (!problem.empty()) {
        ShowMessage(platform::UnusableProfileMessage(profile_.Path(), problem), MessageIcon::Error);
    }
}

int ConsoleHostApplication::GetProfileInt(const std::string& section, const std::string& entry,
                                          int defaultValue) {
    TellProfileProblemOnce();
    auto text = profile_.Read(section, entry);
    // Absent and non-numeric entries differ: with a default of 5, a missing entry gives 5 while
    // the text "abc" gives 0.
    if (!text) {
        return defaultValue;
    }
    // Like the profile readers hosts are used to, text that is no number reads as 0.
    return platform::ParseProfileInt(*text).value_or(0);
}

std::string ConsoleHostApplication::GetProfileString(const std::string& section,
                                                     const std::string& entry,
                                                     const std::string& defaultValue) {
    TellProfileProblemOnce();
    return profile_.Read(section, entry).value_or(defaultValue);
}

void ConsoleHostApplication::WriteProfileInt(const std::string& section, const std::string& entry,
                                             int value) {
    WriteProfileString(section, entry, std::to_string(value));
}

void ConsoleHostApplication::WriteProfileString(const std::string& section,
                                                const std::string& entry,
                                                const std::string& value) {
    // The method returns nothing, so this message is the caller's only sign of a failed write, for
    // integers too.
    if (!profile_.Write(section, entry, value)) {
        ShowMessage("The settings could not be saved: " + profile_.WriteProblem() + ".",
                    MessageIcon::Error);
    }
}

std::string ConsoleHostApplication::ExecutablePath() {
    return platform::RunningExecutablePath();
}

void ConsoleHostApplication::ShowMessage(const std::string& text, MessageIcon icon) {
    ShowMessageWithReason(text, icon, std::string());
}

void ConsoleHostApplication::ShowMessageWithReason(const std::string& text, MessageIcon icon,
                                                   const std::string& reason) {
    const char* title = icon == MessageIcon::Error ? "error" : "information";
    std::cerr << "[telescope " << title << "]\n" << text << "\n";
    if (!reason.empty()) {
        std::cerr << "reason: " << reason << "\n";
    }
    // Without a terminal nobody can press Enter, and reading a line here would swallow input meant
    // for the selection dialog, which reads the same std::cin.
    if (!platform::StandardInputIsTerminal()) {
        std::cerr << std::endl;
        return;
    }
    std::cerr << "(press Enter)" << std::flush;
    std::string ignored;
    std::getline(std::cin, ignored);
}

int ConsoleHostApplication::RunDriverSelectDialog(CDriverSelectDlg& dialog) {
    return RunConsoleDriverSelectDialog(dialog);
}

}  // namespace velno::hosts
