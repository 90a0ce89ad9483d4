// telescopectl: points and reads a telescope from the command line through
// the velno library. See `telescopectl --help`.
#include <iostream>
#include <string>
#include <vector>

#include "app.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return telescopectl::RunTelescopectl(arguments, std::cout, std::cerr);
}
