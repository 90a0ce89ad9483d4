// Reading the command line.
#include "command_line.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "angles.h"
#include "catalogue.h"
#include "platform/link_address.h"

namespace telescopectl {
namespace {

using velno::paddle::ParseDirection;
using velno::paddle::ParseRate;
using velno::paddle::ParseTrackChoice;

const std::map<std::string, Command> kCommands = {
    {"configure", Command::Configure}, {"status", Command::Status}, {"goto", Command::Goto},
    {"sync", Command::Sync},           {"time", Command::Time},     {"site", Command::Site},
    {"demo", Command::Demo},           {"stop", Command::Stop},     {"park", Command::Park},
    {"unpark", Command::Unpark},       {"find", Command::Find},     {"move", Command::Move},
    {"guide", Command::Guide},         {"track", Command::Track},   {"paddle", Command::Paddle},
};

// Any number of words: a name may be given unquoted ("goto M 42").
constexpr size_t kAnyNumber = 64;

// A hand move longer than this is a mistake in the command line, not a
// wish: a mount moving at its fastest would turn half a circle and more.
constexpr double kLongestMoveSeconds = 600.0;

// How many arguments each command takes (at least, at most).
struct Arity {
    size_t least;
    size_t most;
    const char* synopsis;
};
Arity ArityOf(Command command) {
    switch (command) {
        case Command::Goto:
            return {1, kAnyNumber, "goto <ra> <dec>  or  telescopectl goto <name>"};
        case Command::Find:
            return {1, kAnyNumber, "find <text>"};
        case Command::Sync:
            return {0, 2, "sync [<ra> <dec>]"};
        case Command::Site:
            return {2, 3, "site <latitude> <longitude> [utc-offset]"};
        case Command::Move:
            return {2, 2, "move north|south|east|west [--rate RATE] <seconds>"};
        case Command::Guide:
            return {2, 2, "guide n|s|e|w <milliseconds>"};
        case Command::Track:
            return {1, 1, "track on|off|sidereal|lunar|solar|king"};
        default:
            return {0, 0, nullptr};
    }
}

// The trace file's name goes into the run's profile as one line: a line
// break in it would add entries of its own.
bool IsUsableTracePath(const std::string& path) {
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    return !path.empty();
}

bool LooksLikeOption(const std::string& argument) {
    if (argument.size() < 2 || argument[0] != '-') {
        return false;
    }
    const unsigned char next = static_cast<unsigned char>(argument[1]);
    return !std::isdigit(next) && next != '.';
}

std::optional<double> ParseSeconds(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.0) || value > 86400.0) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 3) {
        return std::nullopt;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    int port = std::atoi(text.c_str());
    return port >= 1 && port <= 255 ? std::optional<int>(port) : std::nullopt;
}

class Reader {
  public:
    explicit Reader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine Read() {
        for (index_ = 0; index_ < arguments_.size() && result_.ok(); ++index_) {
            const std::string& argument = arguments_[index_];
            if (argument == "--") {
                optionsEnded_ = true;
            } else if (!optionsEnded_ && LooksLikeOption(argument)) {
                ReadOption(argument);
            } else {
                positional_.push_back(argument);
            }
        }
        if (result_.ok()) {
            ReadCommand();
        }
        if (result_.ok()) {
            CheckCombinations();
        }
        return result_;
    }

  private:
    void Error(const std::string& text) {
        if (result_.ok()) {
            result_.error = text;
        }
    }

    // The option's value: after '=' or the next argument.
    std::optional<std::string> Value(const std::string& name, const std::string& inlineValue,
                                     bool hasInline) {
        if (hasInline) {
            return inlineValue;
        }
        if (index_ + 1 >= arguments_.size()) {
            Error("option " + name + " needs a value");
            return std::nullopt;
        }
        return arguments_[++index_];
    }

    void ReadOption(const std::string& argument) {
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const bool hasInline = equals != std::string::npos;
        const std::string inlineValue = hasInline ? argument.substr(equals + 1) : "";
        Options& o = result_.options;
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--version" || name == "-V") {
            o.version = true;
        } else if (name == "--j2000" && !hasInline) {
            o.j2000 = true;
        } else if (name == "--yes-i-have-a-solar-filter" && !hasInline) {
            o.solarFilter = true;
        } else if (name == "--site") {
            if (auto value = Value(name, inlineValue, hasInline)) {
                ReadSite(*value);
            }
        } else if (name == "--rate") {
            if (auto value = Value(name, inlineValue, hasInline)) {
                ReadRate(*value);
            }
        } else if (name == "--simulator") {
            ReadSimulator(hasInline, inlineValue);
        } else if (name == "--port") {
            if (auto value = Value(name, inlineValue, hasInline)) {
                std::string problem;
                if (NamesNetworkAddress(*value)) {
                    o.portAddress = *value;
                    if (!IsNetworkAddress(*value, problem)) {
                        Error("bad port \"" + *value + "\": " + problem);
                    }
                } else if (!(o.port = ParsePort(*value))) {
                    Error("bad port \"" + *value +
                          "\": give a number from 1 to 255 (1 means COM1), or "
                          "tcp://HOST:PORT or udp://HOST:PORT");
                }
            }
        } else if (name == "--driver") {
            if (auto value = Value(name, inlineValue, hasInline)) {
                if (!IsPlainDriverName(*value)) {
                    Error("bad driver \"" + *value +
                          "\": give the file name of a driver in the drivers folder, e.g. "
                          "lx200.drv");
                }
                o.driver = *value;
            }
        } else if (name == "--trace") {
            if (auto value = Value(name, inlineValue, hasInline)) {
                if (!IsUsableTracePath(*value)) {
                    Error("bad trace file \"" + *value + "\": give a file name");
                }
                o.trace = *value;
            }
        } else if (name == "--timeout" || name == "--hold") {
            if (auto value = Value(name, inlineValue, hasInline)) {
                auto seconds = ParseSeconds(*value);
                if (!seconds) {
                    Error("bad " + name + " \"" + *value + "\": give a number of seconds");
                    return;
                }
                (name == "--timeout" ? o.timeoutSeconds : o.holdSeconds) = *seconds;
            }
        } else {
            Error("unknown option " + name);
        }
    }

    // --site LAT,LON: the two angles as the site command reads them.
    void ReadSite(const std::string& value) {
        const size_t comma = value.find(',');
        if (comma == std::string::npos) {
            Error("bad site \"" + value + "\": give latitude,longitude, e.g. 51.48N,0.0015W");
            return;
        }
        double latitude = 0.0;
        double longitude = 0.0;
        Take(ParseLatitude(value.substr(0, comma)), latitude);
        Take(ParseLongitude(value.substr(comma + 1)), longitude);
        result_.options.siteLatitudeDegrees = latitude;
        result_.options.siteLongitudeDegrees = longitude;
    }

    void ReadRate(const std::string& value) {
        auto rate = ParseRate(value);
        if (!rate) {
            Error("bad rate \"" + value +
                  "\": give guide, centering, find, max or degrees per second, e.g. 0.5");
            return;
        }
        result_.options.rate = *rate;
        result_.options.rateGiven = true;
    }

    // move <direction> <seconds>, guide <direction> <ms>, track <choice>.
    void ReadPaddleCommand() {
        Options& o = result_.options;
        if (o.command == Command::Track) {
            auto choice = ParseTrackChoice(positional_[1]);
            if (!choice) {
                Error("bad tracking \"" + positional_[1] +
                      "\": choose on, off, sidereal, lunar, solar or king");
                return;
            }
            o.track = *choice;
            return;
        }
        auto direction = ParseDirection(positional_[1]);
        if (!direction) {
            Error("bad direction \"" + positional_[1] + "\": choose north, south, east or west");
            return;
        }
        o.direction = *direction;
        if (o.command == Command::Move) {
            auto seconds = ParseSeconds(positional_[2]);
            if (!seconds || *seconds <= 0.0 || *seconds > kLongestMoveSeconds) {
                Error("bad duration \"" + positional_[2] +
                      "\": give the seconds to move, more than 0 and at most 600");
                return;
            }
            o.moveSeconds = *seconds;
            return;
        }
        const std::string& text = positional_[2];
        char* end = nullptr;
        const long milliseconds = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || milliseconds < 0 || milliseconds > 60000) {
            Error("bad pulse \"" + text + "\": give whole milliseconds from 0 to 60000");
            return;
        }
        o.guideMilliseconds = static_cast<int>(milliseconds);
    }

    // --simulator takes an optional protocol: "--simulator=nexstar", or
    // the next argument when it names one.
    void ReadSimulator(bool hasInline, const std::string& inlineValue) {
        std::string protocol = "lx200";
        if (hasInline) {
            protocol = inlineValue;
        } else if (index_ + 1 < arguments_.size() &&
                   (arguments_[index_ + 1] == "lx200" || arguments_[index_ + 1] == "nexstar")) {
            protocol = arguments_[++index_];
        }
        if (protocol == "lx200") {
            result_.options.simulator = Simulator::Lx200;
        } else if (protocol == "nexstar") {
            result_.options.simulator = Simulator::NexStar;
        } else {
            Error("bad simulator \"" + protocol + "\": choose lx200 or nexstar");
        }
    }

    void ReadCommand() {
        Options& o = result_.options;
        if (o.help || o.version) {
            return;
        }
        if (positional_.empty()) {
            Error("no command given (try --help)");
            return;
        }
        auto found = kCommands.find(positional_[0]);
        if (found == kCommands.end()) {
            Error("unknown command \"" + positional_[0] + "\" (try --help)");
            return;
        }
        o.command = found->second;
        const Arity arity = ArityOf(found->second);
        const size_t given = positional_.size() - 1;
        // sync takes both coordinates or none.
        if (given < arity.least || given > arity.most ||
            (o.command == Command::Sync && given == 1)) {
            Error(arity.synopsis != nullptr ? std::string("usage: telescopectl ") + arity.synopsis
                                            : "\"" + positional_[0] + "\" takes no arguments");
            return;
        }
        if (o.command == Command::Find ||
            (o.command == Command::Goto && StartsAName(positional_[1]))) {
            o.name = JoinedArguments();
        } else if (o.command == Command::Goto && given != 2) {
            Error(std::string("usage: telescopectl ") + arity.synopsis);
        } else if (o.command == Command::Goto || (o.command == Command::Sync && given == 2)) {
            o.syncOnPosition = o.command == Command::Sync;
            Take(ParseRightAscension(positional_[1]), o.raHours);
            Take(ParseDeclination(positional_[2]), o.decDegrees);
        } else if (o.command == Command::Move || o.command == Command::Guide ||
                   o.command == Command::Track) {
            ReadPaddleCommand();
        } else if (o.command == Command::Site) {
            Take(ParseLatitude(positional_[1]), o.latitudeDegrees);
            Take(ParseLongitude(positional_[2]), o.longitudeDegrees);
            if (positional_.size() > 3) {
                double minutes = 0.0;
                Take(ParseUtcOffset(positional_[3]), minutes);
                o.utcOffsetMinutes = static_cast<int>(minutes);
            }
        }
    }

    // The command's arguments as one text, separated by single spaces.
    std::string JoinedArguments() const {
        std::string joined;
        for (size_t i = 1; i < positional_.size(); ++i) {
            joined += (i > 1 ? " " : "") + positional_[i];
        }
        return joined;
    }

    void Take(const Reading& reading, double& into) {
        if (!reading) {
            Error(reading.error);
            return;
        }
        into = *reading.value;
    }

    void CheckCombinations() {
        const Options& o = result_.options;
        if (o.simulator != Simulator::None && (o.port || o.portAddress || o.driver)) {
            Error("--simulator chooses its own driver and port; leave out --port and --driver");
        } else if (o.j2000 && o.command != Command::Goto && !o.syncOnPosition) {
            Error(
                "--j2000 is for goto and sync <ra> <dec> (status shows J2000 beside JNow "
                "anyway)");
        } else if (o.j2000 && !o.name.empty()) {
            Error("--j2000 is for coordinates; a name's catalogue position is J2000 already");
        } else if (o.rateGiven && o.command != Command::Move) {
            Error("--rate is for move");
        } else if (o.solarFilter && o.command != Command::Goto && o.command != Command::Demo) {
            Error("--yes-i-have-a-solar-filter is for goto and demo, which slew");
        } else if (o.siteLatitudeDegrees && (o.command != Command::Goto || o.name.empty())) {
            Error(
                "--site is for goto <name>, which checks the horizon there (to set the "
                "telescope's site: telescopectl site <lat> <lon>)");
        } else if (o.j2000 && !CatalogueConversionAvailable()) {
            Error("--j2000 needs ERFA, and this telescopectl was built without it");
        } else if (o.command == Command::Configure && (o.simulator != Simulator::None || o.driver ||
                                                       o.port || o.portAddress || o.trace)) {
            Error(
                "configure changes your saved settings; it takes no --simulator, --driver, "
                "--port or --trace");
        }
    }

    const std::vector<std::string>& arguments_;
    size_t index_ = 0;
    bool optionsEnded_ = false;
    std::vector<std::string> positional_;
    CommandLine result_;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    return Reader(arguments).Read();
}

bool StartsAName(const std::string& argument) {
    return !argument.empty() && std::isalpha(static_cast<unsigned char>(argument[0]));
}

std::string UsageText() {
    return R"(Usage: telescopectl [options] <command> [arguments]

Commands:
  configure                 choose the driver and the port (saved for later runs)
  status                    show RA/Dec, Alt/Az and what the telescope can do
  goto <ra> <dec>           slew, showing the distance left and an ETA (Ctrl-C stops the
                            telescope where its driver can)
  goto <name>               slew to a Messier object (M42, m 31, Messier 1), a bright star
                            by its name (Vega, Betelgeuse, alpha Centauri) or the Sun, the
                            Moon or a planet; refused below the horizon where the site is
                            known (--site, [Site] in the settings, the simulator's)
  find <text>               list the objects whose names contain <text> (find '' lists all)
  stop                      stop a slew (tracking goes on)
  park                      move to the park position and stop tracking there
  unpark                    track again and take gotos
  sync                      sync the telescope on its current target
  sync <ra> <dec>           tell the telescope that it points at <ra> <dec> (e.g. a
                            plate-solved position), where its driver can
  time                      set the telescope's clock from this computer's
  site <lat> <lon> [utc]    set the observing site (and the UTC offset in hours)
  demo                      a short tour: position, time, site, two slews, sync
  move <dir> <seconds>      move north, south, east or west (east increases RA) for a
                            time, then stop (Ctrl-C stops at once); --rate picks the speed
  guide <dir> <ms>          one guide pulse n, s, e or w at the guide rate (0-60000 ms)
  paddle                    a hand paddle at the terminal: arrows move, space stops, 1-4
                            pick the rate, q ends; position and motion shown live
  track <how>               tracking on, off, or at the sidereal, lunar, solar or king
                            rate (a rate also turns tracking on)

Options:
  --simulator [lx200|nexstar]  start the built-in telescope simulator and use it
                               (your saved settings are neither read nor changed;
                               on Windows it is simulator.drv, in-process)
  --port N                  use port COMN for this run only
  --port tcp://HOST:PORT    use a mount on the network for this run only (also
                            udp://HOST:PORT), e.g. tcp://192.168.0.10:4030
  --driver FILE             use the driver FILE (in the drivers folder) for this run only
  --j2000                   goto, sync: the coordinates are J2000 catalogue ones (ICRS);
                            the default is JNow, the equinox of date
  --site LAT,LON            goto <name>: the observing site for the horizon check, e.g.
                            --site 51.48N,0.0015W (else [Site] Latitude= and Longitude= in
                            the settings; a --simulator run knows the simulator's)
  --yes-i-have-a-solar-filter
                            goto, demo: a safe solar filter covers the telescope's
                            aperture (and the finder's); without it a target nearer
                            than 15 degrees to the Sun is refused
  --trace FILE              record every byte sent to and received from the telescope,
                            with times, in FILE (the run before is kept as FILE.1)
  --rate RATE               move: guide, centering (the default), find, max, or degrees
                            per second; a name means the mount's own speed of that name
  --timeout S               give up waiting for a slew or a park after S seconds (default 300)
  --hold S                  keep the session open S seconds after the command
  -h, --help                show this text
  -V, --version             show the version

Angles:
  RA   05h35m17.3s  5:35:17.3  5h35.3m  5.588 (hours)  83.82d  83.82°
  Dec  -05°23′28″  -05°23'28"  -5:23:28  -05d23m28s  -5.391
  lat  51.48N  51°28'38"N  -33.87  33d52m10sS     lon  0.0015W  13°24'E  -118.24
  utc  +1  -5  +5:30  (default: this computer's offset)
  A goto argument that starts with a letter begins a name; names are case- and
  space-blind. Catalogue positions are J2000 and are turned into JNow as below;
  the Sun, Moon and planets are computed for the moment of the goto.
  Coordinates are of the equinox of date (JNow), as hand controllers use, unless
  --j2000 is given. J2000 is turned into JNow by precession and nutation (IAU
  2006/2000A, with ERFA); aberration (at most 20.5") is left out, as an aligned
  telescope takes it up, so J2000 -> JNow -> J2000 is exact. status shows both.

Exit status:
  0 success   1 the operation failed or the telescope refused it
  2 usage error   3 no session could be opened   130 interrupted (Ctrl-C)
Ctrl-C twice quits at once, even while a driver call hangs.
)";
}

bool NamesNetworkAddress(const std::string& text) {
    return velno::platform::NamesNetworkLink(text);
}

bool IsNetworkAddress(const std::string& text, std::string& problem) {
    return velno::platform::ParseLinkAddress(text, &problem).has_value();
}

}  // namespace telescopectl
