// velno-alpaca's host application object.
#include "server_host.h"

#include "velno/host_application.h"

namespace velno_alpaca {
namespace {

// The library's messages span lines; a client's error message is one line.
std::string OneLine(const std::string& text) {
    // Whitespace only sets a pending gap, and only once the line has text, so leading blanks
    // vanish, a run becomes one space and a gap at the end is not written: " a\n\n b \n" gives "a
    // b".
    std::string line;
    bool space = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = !line.empty();
            continue;
        }
        if (space) {
            line += ' ';
            space = false;
        }
        line += c;
    }
    return line;
}

}  // namespace

ServerHost::ServerHost(std::string profilePath, std::ostream& log)
    : CommandLineHost("velno-alpaca", std::move(profilePath), log) {}

int ServerHost::GetProfileInt(const std::string& section, const std::string& entry,
                              int defaultValue) {
    // The lock is held across the whole base-class call. The mutex is recursive, so a base method
    // that came back into one of these overrides on the same thread would not block on itself.
    std::lock_guard<std::recursive_mutex> lock(profileMutex_);
    return CommandLineHost::GetProfileInt(section, entry, defaultValue);
}

std::string ServerHost::GetProfileString(const std::string& section, const std::string& entry,
                                         const std::string& defaultValue) {
    std::lock_guard<std::recursive_mutex> lock(profileMutex_);
    return CommandLineHost::GetProfileString(section, entry, defaultValue);
}

void ServerHost::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    std::lock_guard<std::recursive_mutex> lock(profileMutex_);
    CommandLineHost::WriteProfileInt(section, entry, value);
}

void ServerHost::WriteProfileString(const std::string& section, const std::string& entry,
                                    const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(profileMutex_);
    CommandLineHost::WriteProfileString(section, entry, value);
}

void ServerHost::ShowMessage(const std::string& text, velno::MessageIcon icon) {
    ShowMessageWithReason(text, icon, std::string());
}

void ServerHost::ShowMessageWithReason(const std::string& text, velno::MessageIcon icon,
                                       const std::string& reason) {
    // Runs before mutex_ is taken, so that slow output does not hold up TakeMessages or
    // SetDialogRunner.
    CommandLineHost::ShowMessageWithReason(text, icon, reason);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!messages_.empty()) {
        messages_ += ' ';
    }
    messages_ += OneLine(text);
    // "No answer" with the reason "port closed" is kept as "No answer (port closed)".
    if (!reason.empty()) {
        messages_ += " (" + OneLine(reason) + ")";
    }
}

int ServerHost::RunDriverSelectDialog(CDriverSelectDlg& dialog) {
    DialogRunner runner;
    {
        // The runner is copied under the lock and called outside it: a dialog may show messages,
        // and ShowMessageWithReason takes this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        runner = runner_;
    }
    return runner ? runner(dialog) : velno::kDialogCancel;
}

std::string ServerHost::TakeMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string taken;
    // The swap empties messages_ in the same locked step, so a message is handed out once.
    taken.swap(messages_);
    return taken;
}

void ServerHost::SetDialogRunner(DialogRunner runner) {
    std::lock_guard<std::mutex> lock(mutex_);
    runner_ = std::move(runner);
}

}  // namespace velno_alpaca
