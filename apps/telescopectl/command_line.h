// The command line: global options, one subcommand and its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "paddle_terms.h"
#include "run_profile.h"

namespace telescopectl {

// The pieces telescopectl shares with the other programs (apps/common), by
// their own names.
using namespace velno::programs;
using velno::paddle::Direction;
using velno::paddle::NamedRate;
using velno::paddle::RateRequest;
using velno::paddle::TrackChoice;

/// Exit codes scripts can rely on.
enum ExitCode {
    kExitOk = 0,                               // the command did what was asked
    kExitFailed = 1,                           // an operation failed or the telescope refused it
    kExitUsage = 2,                            // the command line was wrong
    kExitNoSession = 3,                        // no session could be opened
    kExitInterrupted = kInterruptedExitStatus  // Ctrl-C: the session was closed cleanly
};

enum class Command {
    Configure,
    Status,
    Goto,
    Sync,
    Time,
    Site,
    Demo,
    Stop,
    Park,
    Unpark,
    Find,
    Move,
    Guide,
    Track,
    Paddle
};

struct Options {
    bool help = false;
    bool version = false;
    std::optional<Command> command;  // empty with --help or --version
    Simulator simulator = Simulator::None;
    std::optional<int> port;
    std::optional<std::string> portAddress;  // --port tcp://HOST:PORT or udp://HOST:PORT
    std::optional<std::string> driver;
    double timeoutSeconds = 300.0;     // how long goto waits for the telescope
    double holdSeconds = 0.0;          // keep the session open this long after the command
    std::optional<std::string> trace;  // record the serial line into this file

    // goto, and sync on given coordinates
    double raHours = 0.0;
    double decDegrees = 0.0;
    bool j2000 = false;           // the coordinates are J2000 (ICRS), not of date
    bool syncOnPosition = false;  // sync <ra> <dec>, not a sync on the target
    // goto <name> (when not empty) and find <text>
    std::string name;
    bool solarFilter = false;  // --yes-i-have-a-solar-filter: gotos near the Sun go
    // --site: where the observer stands, for goto <name>'s horizon check
    std::optional<double> siteLatitudeDegrees;
    std::optional<double> siteLongitudeDegrees;
    // site
    double latitudeDegrees = 0.0;
    double longitudeDegrees = 0.0;
    std::optional<int> utcOffsetMinutes;  // empty: this computer's offset
    // move, guide, track
    Direction direction = Direction::North;
    RateRequest rate{NamedRate::Centering, 0.0};  // move --rate
    bool rateGiven = false;
    double moveSeconds = 0.0;
    int guideMilliseconds = 0;
    TrackChoice track = TrackChoice::On;
};

/// The options, or the message saying what is wrong with the command line.
struct CommandLine {
    Options options;
    std::string error;
    bool ok() const { return error.empty(); }
};

/// Reads the arguments after the program name. Options may come before or
/// after the subcommand; an argument that starts with '-' and a digit is a
/// negative number, not an option. goto takes coordinates when its first
/// argument starts with a digit, a sign or a '.', and otherwise a name: all
/// its arguments joined by spaces ("goto M 42", "goto Rigil Kentaurus").
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

/// The text --help prints.
std::string UsageText();

/// Whether a goto argument begins a name rather than coordinates: it starts
/// with a letter (every way of writing an angle starts with a digit, a sign
/// or a '.').
bool StartsAName(const std::string& argument);

/// True when `text` is meant as a network address (tcp:// or udp://), well
/// formed or not: --port takes it as one.
bool NamesNetworkAddress(const std::string& text);
/// True when `text` is a well-formed network address; else `problem` says
/// why not.
bool IsNetworkAddress(const std::string& text, std::string& problem);

}  // namespace telescopectl
