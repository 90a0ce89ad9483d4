#include "indi_host.h"

#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include "base/shown_text.h"
namespace velno_indi {
namespace {

// The library's two messages about the telescope's response. Its own texts
// are Chinese; INDI clients show an English log.
constexpr int kNoResponseId = 1071;
constexpr int kUnderControlId = 1072;

bool Same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::string PortName(int port) {
    return "COM" + std::to_string(port);
}

}  // namespace

IndiHost::IndiHost(MessageSink sink) : sink_(std::move(sink)) {
    velno::RegisterHostApplication(this);
}

IndiHost::~IndiHost() {
    velno::RegisterHostApplication(nullptr);
}

int IndiHost::GetProfileInt(const std::string& section, const std::string& entry,
                            int defaultValue) {
    if (Same(section, "Telescope") && Same(entry, "Port")) {
        return settings_.port;
    }
    return defaultValue;
}

std::string IndiHost::GetProfileString(const std::string& section, const std::string& entry,
                                       const std::string& defaultValue) {
    if (Same(section, "Telescope") && Same(entry, "Driver")) {
        return settings_.driverFile;
    }
    // Only the chosen port is mapped; an empty device leaves the default.
    if (Same(section, "Ports") && Same(entry, PortName(settings_.port).c_str()) &&
        !settings_.portDevice.empty()) {
        return settings_.portDevice;
    }
    return defaultValue;
}

// The library writes its profile only from the selection dialog, which this
// host never runs; should it write anyway, the options follow.
void IndiHost::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    if (Same(section, "Telescope") && Same(entry, "Port")) {
        settings_.port = value;
    }
}

void IndiHost::WriteProfileString(const std::string& section, const std::string& entry,
                                  const std::string& value) {
    if (Same(section, "Telescope") && Same(entry, "Driver")) {
        settings_.driverFile = value;
    }
}

std::string IndiHost::ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

void IndiHost::ShowMessage(const std::string& text, velno::MessageIcon icon) {
    if (sink_) {
        sink_(OneLine(text), icon);
    }
}

void IndiHost::ShowMessageWithReason(const std::string& text, velno::MessageIcon icon,
                                     const std::string& reason) {
    ShowMessage(text, icon);
    if (sink_ && !reason.empty()) {
        sink_("Reason: " + OneLine(reason), icon);
    }
}

bool IndiHost::FindString(int id, std::string& text) {
    switch (id) {
        case kNoResponseId:
            text =
                "The telescope did not answer. Check that it is switched on and that its cable "
                "is plugged into this computer.";
            return true;
        case kUnderControlId:
            text =
                "The telescope is now under the computer's control. Make sure that cables and "
                "other things do not hinder its movement.";
            return true;
        default:
            return false;
    }
}

// No window here: the driver and port are INDI options instead.
int IndiHost::RunDriverSelectDialog(CDriverSelectDlg&) {
    return velno::kDialogCancel;
}

std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return velno::base::ShownText(line);
}

}  // namespace velno_indi
