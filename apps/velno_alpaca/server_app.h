// One run of velno-alpaca.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velno_alpaca {

/// Runs the server until Ctrl-C (or SIGTERM); answers the exit code.
int RunServer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace velno_alpaca
