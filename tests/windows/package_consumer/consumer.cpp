// Links the installed velno.dll through the CMake package's import library.
#include <velno/telescope.h>

#include <cstdio>

int main() {
    CTelescope telescope;
    telescope.SetCommPort(4);
    const bool ok = telescope.IsConnected() == 0 && telescope.GetCommPort() == 4;
    std::printf("consumer: %s\n", ok ? "velno linked through its CMake package" : "wrong answers");
    return ok ? 0 : 1;
}
