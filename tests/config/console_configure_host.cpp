// A host that keeps the library's default application object: profile in
// an INI file, messages and the selection dialog on the console. It reads
// the stored settings, runs the dialog and prints the port it ends with.
#include <cstdio>

#include "velno/telescope.h"

int main() {
    CTelescope telescope;
    telescope.LoadDefaults();
    telescope.Configure();
    std::printf("port %d\n", telescope.GetCommPort());
    return 0;
}
