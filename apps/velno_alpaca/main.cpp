// velno-alpaca: serves one telescope, through a velno driver, to ASCOM
// Alpaca clients. See `velno-alpaca --help`.
#include <iostream>
#include <string>
#include <vector>

#include "server_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return velno_alpaca::RunServer(arguments, std::cout, std::cerr);
}
