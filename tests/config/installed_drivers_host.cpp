// A host linked to a copy of the library whose installed drivers folder is
// a folder of the build tree. It keeps the library's default application
// object, so the dialog runs as the console form and the library reads its
// own executable's path: it chooses a driver, opens a session with it and
// prints what opening answered.
#include <cstdio>

#include "velno/telescope.h"

int main() {
    CTelescope telescope;
    telescope.LoadDefaults();
    telescope.Configure();
    const int opened = telescope.OpenCommSession();
    std::printf("opened %d\n", opened);
    if (opened == 1) {
        telescope.CloseCommSession();
    }
    return 0;
}
