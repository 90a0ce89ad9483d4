// Parsing of telescope-sim's arguments: every value checked, every mistake
// named.
#include "sim/sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "sim/time_scale.h"

namespace velno::sim {
namespace {

// Turns the argument list into options or the text of the first mistake. ParseSimOptions splits
// names from values, Apply checks and stores one pair, and Number reads the numeric values. An
// empty string from Apply means success; other text ends the parse. Rules that span several
// options are checked after the last argument. Number takes what strtod takes, provided the whole
// text is used and the result is finite: "1e3" gives 1000, while "12x", "nan" and the overflowing
// "1e999" give nullopt.
std::optional<double> Number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Starts from a fresh result, so options stored before the mistake are not passed on.
ParsedOptions Error(std::string text) {
    ParsedOptions parsed;
    parsed.outcome = ParsedOptions::Outcome::kError;
    parsed.error = std::move(text);
    return parsed;
}

// Applies option `name` with `value`; an error text when it does not fit.
std::string Apply(SimOptions& options, const std::string& name, const std::string& value,
                  bool& latitudeGiven, bool& longitudeGiven) {
    // Options whose values are words are handled first and return from their own branch.
    // Comparison is exact, so "LX200" is refused.
    if (name == "--protocol") {
        if (value == "lx200") {
            options.protocol = Protocol::kLx200;
        } else if (value == "nexstar") {
            options.protocol = Protocol::kNexStar;
        } else if (value == "skywatcher") {
            options.protocol = Protocol::kSkyWatcher;
        } else {
            return "unknown protocol \"" + value + "\" (use lx200, nexstar or skywatcher)";
        }
        return "";
    }
    if (name == "--log") {
        options.logPath = value;
        return value.empty() ? "--log needs a file name" : "";
    }
    if (name == "--mount") {
        if (value != "eq" && value != "altaz") {
            return "--mount must be eq or altaz";
        }
        options.skyWatcherMount =
            value == "eq" ? SkyWatcherMount::kEquatorial : SkyWatcherMount::kAltAz;
        return "";
    }
    if (name == "--precision") {
        if (value != "low" && value != "high") {
            return "--precision must be low or high";
        }
        options.precision = value == "low" ? lx200::Precision::kLow : lx200::Precision::kHigh;
        return "";
    }
    // From here on a value must be numeric. A new option that takes a word has to be handled above
    // this line, or its value is refused before its name is looked at.
    const std::optional<double> number = Number(value);
    if (!number) {
        return name + " needs a number, not \"" + value + "\"";
    }
    if (name == "--baud") {
        // The range test comes before the cast, so the double surely fits an int. "9.6e3" passes
        // as 9600 and "9600.5" fails the floor test. 0 is refused too: no pacing is had by leaving
        // the option out.
        if (*number < 50 || *number > 4000000 || *number != std::floor(*number)) {
            return "--baud must be a whole number from 50 to 4000000";
        }
        options.baud = static_cast<int>(*number);
    } else if (name == "--tcp") {
        // 0 is a real request here, so a reader of tcpPort cannot take it to mean that the option
        // was absent.
        if (*number < 0 || *number > 65535 || *number != std::floor(*number)) {
            return "--tcp must be a port number from 1 to 65535 (0: any free port)";
        }
        options.tcpPort = static_cast<int>(*number);
    } else if (name == "--latitude") {
        if (std::fabs(*number) > 90) {
            return "--latitude must lie between -90 and 90 degrees";
        }
        options.latitudeDegrees = *number;
        // A flag is needed because 0, the equator, is a valid latitude and cannot mark a missing
        // one.
        latitudeGiven = true;
    } else if (name == "--longitude") {
        // Both ends are allowed and nothing is wrapped: 190 is an error, not -170.
        if (std::fabs(*number) > 180) {
            return "--longitude must lie between -180 and 180 degrees (east positive)";
        }
        options.longitudeDegrees = *number;
        longitudeGiven = true;
    } else if (name == "--slew-rate") {
        if (*number <= 0 || *number > 90) {
            return "--slew-rate must lie above 0 and up to 90 degrees per second";
        }
        options.slewRateDegreesPerSecond = *number;
    } else if (name == "--time-scale") {
        // Gets the text rather than the number, as ParseTimeScale applies its own limits; the
        // value must therefore satisfy Number and that function both.
        const std::optional<double> scale = ParseTimeScale(value);
        if (!scale) {
            return "--time-scale must lie from 1 to 1000";
        }
        options.timeScale = *scale;
    } else {
        return "unknown option " + name;
    }
    return "";
}

}  // namespace

// Works from left to right, and the first help, version or mistake decides: "--baud 10 --help"
// reports the baud rate, "--help --baud 10" asks for help. A repeated option overwrites the
// earlier value. The list must not contain the program's name, which would normally be refused as
// an unexpected argument.
ParsedOptions ParseSimOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    bool protocolGiven = false, latitudeGiven = false, longitudeGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        if (name == "--help" || name == "-h") {
            parsed.outcome = ParsedOptions::Outcome::kHelp;
            return parsed;
        }
        if (name == "--version" || name == "-V") {
            parsed.outcome = ParsedOptions::Outcome::kVersion;
            return parsed;
        }
        std::string value;
        const size_t equals = name.find('=');
        // Split at the first equals sign, so "--log=a=b" names the file "a=b". "--baud=" gives an
        // empty value, which Number refuses.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (name.rfind("--", 0) != 0) {
            return Error("unexpected argument \"" + name + "\"");
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, which lets "--latitude -33.9"
            // work; equally, "--log --help" logs to a file called "--help". Advancing i keeps the
            // value from being read as an option.
            value = arguments[++i];
        } else {
            return Error(name + " needs a value");
        }
        const std::string error = Apply(parsed.options, name, value, latitudeGiven, longitudeGiven);
        if (!error.empty()) {
            return Error(error);
        }
        // Tested after the split, so "--protocol=lx200" counts as well as the form with two
        // arguments.
        protocolGiven = protocolGiven || name == "--protocol";
    }
    if (!protocolGiven) {
        return Error("--protocol is required (lx200, nexstar or skywatcher)");
    }
    // Unequal flags mean just one of the pair came; accepting it would join, say, a given latitude
    // to the default longitude.
    if (latitudeGiven != longitudeGiven) {
        return Error("give --latitude and --longitude together");
    }
    // Both flags are equal by now, so either one tells whether a site was given.
    parsed.options.siteGiven = latitudeGiven;
    return parsed;
}

// The ranges and defaults in this text are typed by hand, so a changed limit in Apply or a changed
// default must be repeated here.
std::string SimUsage() {
    return "Usage: telescope-sim --protocol lx200|nexstar|skywatcher [options]\n"
           "Serves a simulated telescope on a new pseudo-terminal and prints its device\n"
           "path as the first line; with --tcp, on a TCP port of this machine's loopback\n"
           "address instead, and the first line is its address (tcp://127.0.0.1:PORT).\n"
           "Stops on SIGTERM or SIGINT, or when standard input is closed.\n"
           "\n"
           "Options:\n"
           "  --protocol lx200|nexstar|skywatcher\n"
           "                              the command set the mount answers (required);\n"
           "                              skywatcher: a motor controller, which knows steps\n"
           "                              only\n"
           "  --baud N                    pace the replies at N bits per second (10 bits a\n"
           "                              byte), as a real line does; default: no pacing\n"
           "  --tcp PORT                  serve on TCP port PORT of 127.0.0.1, one client\n"
           "                              after another (0: any free port)\n"
           "  --log FILE                  record every byte received and sent, with times\n"
           "  --latitude DEG              the site's latitude, north positive; give it with\n"
           "                              --longitude (default: Greenwich)\n"
           "  --longitude DEG             the site's longitude, east positive\n"
           "  --slew-rate DEG_PER_S       how fast the mount slews (default 4)\n"
           "  --precision low|high        the LX200 display precision at power-up\n"
           "                              (default high)\n"
           "  --mount eq|altaz            the Sky-Watcher mount: eq (an EQ6-R-like German\n"
           "                              equatorial, default) or altaz (AZ-GTi-like)\n"
           "  --time-scale N              run slews, parks and tracking N times faster than\n"
           "                              real time, for tests (1 to 1000); the mount's\n"
           "                              clock keeps real time (Sky-Watcher: its gotos\n"
           "                              only; step rates a client commands stay real)\n"
           "  -h, --help                  show this text and exit\n"
           "  -V, --version               show the version and exit\n"
           "\n"
           "Environment:\n"
           "  VELNO_SIMULATOR_TIME_SCALE  a time scale as --time-scale gives, for tests that\n"
           "                              start the simulator through another program\n";
}

}  // namespace velno::sim
