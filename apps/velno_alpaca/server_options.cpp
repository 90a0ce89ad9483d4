// velno-alpaca's command line.
#include "server_options.h"

#include <cstdlib>

#include "platform/link_address.h"
#include "run_profile.h"

namespace velno_alpaca {
namespace {

std::optional<int> PortNumber(const std::string& text, int lowest, int highest) {
    // The length limit comes before atoi, so six digits at the most are converted and the int
    // cannot overflow. Leading zeros within that length pass: "011111" is 11111.
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    for (char c : text) {
        // Digits only, so a sign, a blank or trailing text is refused here, where atoi would have
        // accepted "+5" or "80x".
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const int value = std::atoi(text.c_str());
    if (value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string ListenAddress::Text() const {
    // A colon can only come from an IPv6 host, as ParseListenAddress strips the brackets of one
    // and refuses colons elsewhere. Putting the brackets back makes text that the parser reads
    // again: "::1" with port 11111 gives "[::1]:11111".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
    // The last colon divides host from port, since an IPv6 host has colons of its own:
    // "[::1]:11111" splits at index 5. A colon at index 0 means an empty host and is refused,
    // which also keeps front() and back() below valid.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        // The shortest bracketed host has three characters, so "[]" and a lone "[" are refused.
        // "[::1]" has five, and the three between the brackets are kept.
        if (host.back() != ']' || host.size() < 3) {
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets
    }
    for (char c : host) {
        // Checks the characters and not whether they form an address. A percent sign is not among
        // them, so an IPv6 address with a zone suffix is refused.
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                             (c >= 'A' && c <= 'Z') || c == '.' || c == ':' || c == '-';
        if (!allowed) {
            return std::nullopt;
        }
    }
    // Port 0, which would let the system pick a port, is below the range and refused.
    const std::optional<int> port = PortNumber(text.substr(colon + 1), 1, 65535);
    if (!port) {
        return std::nullopt;
    }
    ListenAddress address;
    address.host = host;
    address.port = *port;
    return address;
}

ServerCommandLine ParseServerCommandLine(const std::vector<std::string>& arguments) {
    ServerCommandLine line;
    ServerOptions& o = line.options;
    // Takes the option's value and moves the loop's index past it. The next argument is taken as
    // it stands, even one that begins with dashes. At the end of the arguments it sets the error
    // instead, which ends the loop through line.ok().
    const auto value = [&](size_t& i, const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= arguments.size()) {
            line.error = name + " needs a value";
            return std::nullopt;
        }
        return arguments[++i];
    };
    // The first error ends the loop, so the message names the earliest problem on the command
    // line.
    for (size_t i = 0; i < arguments.size() && line.ok(); ++i) {
        // A reference to the element, so it still names the option after value() has advanced i.
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--simulator") {
            o.simulator = velno::programs::Simulator::Lx200;
            // The simulator's name is optional, so the next argument is only looked at, and
            // consumed when it is one of the two names. In "--simulator --listen ADDR:PORT" the
            // second option is left for the next round; any other word there becomes an unknown
            // option.
            if (i + 1 < arguments.size() && arguments[i + 1] == "nexstar") {
                o.simulator = velno::programs::Simulator::NexStar;
                ++i;
            } else if (i + 1 < arguments.size() && arguments[i + 1] == "lx200") {
                ++i;
            }
        } else if (name == "--driver") {
            if (auto v = value(i, name)) {
                if (!velno::programs::IsPlainDriverName(*v)) {
                    line.error = "bad driver \"" + *v +
                                 "\": give the file name of a driver in the drivers folder, e.g. "
                                 "lx200.drv";
                }
                o.driver = v;
            }
        } else if (name == "--port") {
            if (auto v = value(i, name)) {
                std::string problem;
                // Addresses are told apart first, so a malformed one gets its own explanation and
                // not the message about COM numbers. Otherwise the condition below both stores the
                // number and tests it: an empty result is the error.
                if (velno::platform::NamesNetworkLink(*v)) {
                    o.portAddress = *v;
                    if (!velno::platform::ParseLinkAddress(*v, &problem)) {
                        line.error = "bad port \"" + *v + "\": " + problem;
                    }
                } else if (!(o.port = PortNumber(*v, 1, 255))) {
                    line.error = "bad port \"" + *v +
                                 "\": a COM number from 1 to 255, or tcp://HOST:PORT or "
                                 "udp://HOST:PORT";
                }
            }
        } else if (name == "--listen") {
            if (auto v = value(i, name)) {
                if (auto address = ParseListenAddress(*v)) {
                    o.listen = *address;
                } else {
                    line.error = "bad address \"" + *v +
                                 "\": give ADDR:PORT, e.g. 127.0.0.1:11111 or [::1]:11111";
                }
            }
        } else if (name == "--yes-i-have-a-solar-filter") {
            o.solarFilter = true;
        } else if (name == "--no-discovery") {
            o.discovery = false;
        } else if (name == "--discovery-port") {
            if (auto v = value(i, name)) {
                if (auto port = PortNumber(*v, 1, 65535)) {
                    o.discoveryPort = *port;
                } else {
                    line.error = "bad discovery port \"" + *v + "\"";
                }
            }
        } else {
            line.error = "unknown option " + name;
        }
    }
    // Tested after the loop, so the order of the options does not matter, and only without an
    // earlier error, which would otherwise be overwritten.
    if (line.ok() && o.simulator != velno::programs::Simulator::None &&
        (o.driver || o.port || o.portAddress)) {
        line.error = "--simulator chooses its own driver and port; leave out --port and --driver";
    }
    return line;
}

std::string ServerUsageText() {
    return R"(Usage: velno-alpaca [options]

Serves one telescope, through a velno driver, to ASCOM Alpaca clients as
telescope device 0. Stop it with Ctrl-C: a moving mount is stopped and the
session closed first.

  --simulator [lx200|nexstar]  serve the built-in telescope simulator (saved
                               settings are left untouched)
  --driver FILE                use this driver (a file in the drivers folder)
                               instead of the saved one, for this run
  --port N                     use COM port N instead of the saved one
  --port tcp://HOST:PORT       use a mount on the network (also udp://HOST:PORT),
                               e.g. tcp://192.168.0.10:4030
  --listen ADDR:PORT           where to accept clients (default 127.0.0.1:11111,
                               this machine only; 0.0.0.0:11111 or [::]:11111
                               serves the network)
  --no-discovery               do not answer Alpaca discovery
  --discovery-port N           answer discovery on UDP port N (default 32227)
  --yes-i-have-a-solar-filter  a safe solar filter covers the telescope's
                               aperture (and the finder's); without it a slew
                               to a target nearer than 15 degrees to the Sun
                               is refused
  --help, --version

Without --simulator and --driver, the driver and port are the ones saved in
the profile, as chosen in the setup page (http://ADDR:PORT/setup) or with
`telescopectl configure`-style settings in velno-alpaca.ini.
)";
}

}  // namespace velno_alpaca
