#include "driver_messages.h"

#include <cstdio>

#include "platform/host_hook.h"

namespace velno::alpaca {

void ShowDriverError(const std::string& text) {
    HostApplication* host = platform::RegisteredHostApplication();
    if (host != nullptr) {
        host->ShowMessage(text, MessageIcon::Error);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void ErrorReporter::Poll(const std::string& topic, const std::string& reason,
                         const std::string& text) {
    auto [shown, isNew] = failingPolls_.try_emplace(topic, reason);
    if (!isNew && shown->second == reason) {
        return;
    }
    shown->second = reason;
    ShowDriverError(text);
}

}  // namespace velno::alpaca
