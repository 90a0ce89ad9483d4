// A host of the installed library, built by tools/test-package against the
// installed headers: it constructs the telescope object, loads the stored
// defaults and reports that no session is open.
#include <velno/telescope.h>

#include <cstdio>

int main() {
    CTelescope telescope;
    telescope.LoadDefaults();
    std::printf("velno host: connected %d, port %d\n", telescope.IsConnected(),
                static_cast<int>(telescope.GetCommPort()));
    return telescope.IsConnected() == 0 ? 0 : 1;
}
