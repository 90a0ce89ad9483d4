// DriverConfig's conversation on the console, the same for every driver that
// keeps a settings file: without a terminal it says where the file is; with
// one it names what was wrong in the file, asks its questions and saves the
// answers, saying where (or why not).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velno::drivers {

/// Runs the conversation for the settings file at `path`. `what` names the
/// settings ("INDI bridge settings") and `keys` lists the file's keys for the
/// user without a terminal; `problems` are what loading the file found.
/// `ask` asks the questions (false: input ended, nothing is saved); `save`
/// writes the answers (false with its `error` set).
void RunConsoleForm(const std::string& what, const std::filesystem::path& path,
                    const std::string& keys, const std::vector<std::string>& problems,
                    const std::function<bool()>& ask,
                    const std::function<bool(std::string& error)>& save);

/// Asks for a server's host name and then its port, each kept when the answer
/// is empty; `isValidHost` and `parsePort` are the driver's own rules.
/// `server` names it in the questions ("INDI server"). false when the input
/// ends.
bool AskServerAddress(const std::string& server, std::string& host, int& port,
                      const std::function<bool(const std::string&)>& isValidHost,
                      const std::function<bool(const std::string&, int&)>& parsePort);

}  // namespace velno::drivers
