#include "common/host_message.h"

#include <cstdio>

#include "base/host_hook.h"

namespace velno::drivers {

void ShowErrorToUser(const std::string& text) {
    HostApplication* host = base::RegisteredHostApplication();
    if (host != nullptr) {
        host->ShowMessage(text, MessageIcon::Error);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace velno::drivers
