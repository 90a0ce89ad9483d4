/*
 * Passes driver errors to the host's display, dropping a poll failure whose reason matches the one
 * last recorded for its topic.
 */
#include "driver_messages.h"

#include "common/host_message.h"

namespace velno::alpaca {

void ShowDriverError(const std::string& text) {
    drivers::ShowErrorToUser(text);
}

void ErrorReporter::Poll(const std::string& topic, const std::string& reason,
                         const std::string& text) {
    // An existing entry keeps its old reason here, so the two can be compared.
    auto [shown, isNew] = failingPolls_.try_emplace(topic, reason);
    if (!isNew && shown->second == reason) {
        return;
    }
    shown->second = reason;
    ShowDriverError(text);
}

}  // namespace velno::alpaca
