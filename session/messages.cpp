#include "session/messages.h"

#include "platform/host.h"
#include "session/resources.h"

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

void ShowResourceMessage(int id, MessageIcon icon) {
    platform::Host().ShowMessage(LoadResourceString(id), icon);
}

}  // namespace velno
