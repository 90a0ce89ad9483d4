#include "driver_messages.h"

#include "common/host_message.h"

namespace velno::alpaca {

void ShowDriverError(const std::string& text) {
    drivers::ShowErrorToUser(text);
}

void ErrorReporter::Poll(const std::string& text) {
    if (text != lastPollError_) {
        lastPollError_ = text;
        ShowDriverError(text);
    }
}

}  // namespace velno::alpaca
