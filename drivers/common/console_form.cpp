#include "common/console_form.h"

#include <iostream>

#include "common/console_prompt.h"
#include "common/terminal.h"

namespace velno::drivers {

void RunConsoleForm(const std::string& what, const std::filesystem::path& path,
                    const std::string& keys, const std::vector<std::string>& problems,
                    const std::function<bool()>& ask,
                    const std::function<bool(std::string& error)>& save) {
    if (!StandardInputIsTerminal()) {
        std::cout << what << " are kept in " << path.string() << " (" << keys << ").\n";
        return;
    }
    for (const std::string& problem : problems) {
        std::cout << path.string() << ": " << problem << " (default used)\n";
    }
    if (!ask()) {
        std::cout << "\nsettings left unchanged\n";
        return;
    }
    std::string error;
    if (save(error)) {
        std::cout << "saved to " << path.string() << "\n";
    } else {
        std::cout << "settings not saved: " << error << "\n";
    }
}

bool AskServerAddress(const std::string& server, std::string& host, int& port,
                      const std::function<bool(const std::string&)>& isValidHost,
                      const std::function<bool(const std::string&, int&)>& parsePort) {
    return AskOnConsole(server + " host", host,
                        [&](const std::string& text) {
                            if (!isValidHost(text)) {
                                return false;
                            }
                            host = text;
                            return true;
                        }) &&
           AskOnConsole(server + " port", std::to_string(port),
                        [&](const std::string& text) { return parsePort(text, port); });
}

}  // namespace velno::drivers
