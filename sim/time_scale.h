// How many times faster than real time a simulated mount moves. Tests ask
// for it so that slews, parks and tracking take a fraction of their real
// length; nothing else does.
#pragma once

#include <optional>
#include <string>

namespace velno::sim {

/// Read by both simulators when they start: telescope-sim (its
/// --time-scale option wins) and simulator.drv. Unset means real time.
constexpr const char* kTimeScaleVariable = "VELNO_SIMULATOR_TIME_SCALE";
constexpr double kLargestTimeScale = 1000;

/// A time scale from text: a number from 1 (real time) to
/// kLargestTimeScale, or nullopt.
std::optional<double> ParseTimeScale(const std::string& text);

}  // namespace velno::sim
