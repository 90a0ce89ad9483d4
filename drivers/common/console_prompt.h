// The drivers' console forms (DriverConfig without a window): one question
// at a time on standard output, the answer from standard input.
#pragma once

#include <functional>
#include <iostream>
#include <string>

namespace velno::drivers {

/// Asks until `accept` takes the answer; an empty answer keeps `current`.
/// false when the input ends.
inline bool AskOnConsole(const std::string& question, const std::string& current,
                         const std::function<bool(const std::string&)>& accept) {
    for (;;) {
        std::cout << question << " [" << current << "]: " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) {
            return false;
        }
        if (answer.empty() || accept(answer)) {
            return true;
        }
        std::cout << "  not accepted, please try again\n";
    }
}

}  // namespace velno::drivers
