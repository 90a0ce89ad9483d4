// The computer's own time zone, for a telescope clock set without a site.
#pragma once

namespace velno::simulator {

/// The local zone's offset from UTC at this moment, minutes east positive.
int ComputerUtcOffsetMinutes();

}  // namespace velno::simulator
