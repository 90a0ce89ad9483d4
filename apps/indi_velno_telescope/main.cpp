// indi_velno_telescope: a velno driver (.drv) as an INDI telescope, for
// indiserver and every INDI client. libindidriver supplies main() and the
// event loop; the device registers itself when it is made.
#include <cstdio>
#include <cstring>
#include <memory>

#include "ending_signals.h"
#include "velno_telescope.h"

static std::unique_ptr<velno_indi::VelnoTelescope> device(new velno_indi::VelnoTelescope());

namespace {

const char kHelp[] =
    "Usage: indi_velno_telescope [-v]\n"
    "Serves a velno telescope driver (.drv) as the INDI device \"Velno Telescope\".\n"
    "indiserver starts it (indiserver indi_velno_telescope) and talks to it in\n"
    "INDI's XML on its standard input and output; INDI clients (KStars/Ekos,\n"
    "PHD2, indi_setprop) then choose the driver file, the port and its device on\n"
    "the Connection tab and connect. Gotos nearer than 15 degrees to the Sun are\n"
    "refused until a client sets Solar filter (VELNO_SOLAR_FILTER) to Fitted.\n"
    "\n"
    "Options:\n"
    "  -v                 more messages on standard error (-vv, -vvv: more still)\n"
    "  -h, --help         show this text and exit\n"
    "  -V, --version      show the version and exit\n";

bool Is(const char* argument, const char* shortName, const char* longName) {
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

}  // namespace

// libindidriver's main() knows only -v and answers anything else with its
// own usage on standard error. The program is linked with -Wl,--wrap=main,
// so the start-up code calls __wrap_main first: it answers --help and
// --version itself and hands every other command line to libindidriver's
// main, which the linker names __real_main.
extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    if (argc == 2 && Is(argv[1], "-h", "--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && Is(argv[1], "-V", "--version")) {
        std::printf("indi_velno_telescope %s\n", INDI_VELNO_TELESCOPE_VERSION);
        return 0;
    }
    if (!velno_indi::EndCleanlyOnSignals()) {
        std::fputs(
            "indi_velno_telescope: cannot watch for signals: a hang-up or SIGTERM ends it "
            "without stopping the mount\n",
            stderr);
    }
    return __real_main(argc, argv);
}
