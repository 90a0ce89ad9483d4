#include "session/messages.h"

#include <algorithm>

#include "platform/host.h"
#include "session/resources.h"
#include "session/session_state.h"

namespace velno {

std::string FormatMessage(const std::string& format, const std::string& first,
                          const std::string& second) {
    std::string text;
    const std::string* next[] = {&first, &second};
    size_t used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
            text += *next[used++];
            ++i;
            continue;
        }
        text += format[i];
    }
    return text;
}

void ShowError(const std::string& format, const std::string& first, const std::string& second) {
    platform::Host().ShowMessage(FormatMessage(format, first, second), MessageIcon::Error);
}

void ShowFailure(const std::string& format, const std::string& argument, const std::string& reason,
                 const std::string& subject) {
    if (reason.empty()) {
        ShowError(format, argument);
        return;
    }
    const std::string text = FormatMessage(format, argument, std::string());
    // One trace line: the load message's line feed becomes a space there.
    std::string line = text + ": " + reason;
    std::replace(line.begin(), line.end(), '\n', ' ');
    State().Link.NoteInTrace(subject, line);
    platform::Host().ShowMessageWithReason(text, MessageIcon::Error, reason);
}

void ShowResourceMessage(int id, MessageIcon icon) {
    platform::Host().ShowMessage(LoadResourceString(id), icon);
}

}  // namespace velno
