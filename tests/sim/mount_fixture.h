// The mount tests' fixture: a mount at 52.5 N 13.4 E slewing at 2 degrees a
// second, on a hand-set clock at 2026-12-15 20:00 UTC.
#pragma once

#include <gtest/gtest.h>

#include "sim/astro.h"
#include "sim/clock.h"
#include "sim/mount.h"
#include "test_time.h"

namespace velno::sim::test {

class MountTest : public ::testing::Test {
  protected:
    MountTest() : clock(Utc(2026, 12, 15, 20, 0, 0)), mount(clock, Settings()) {}

    static MountSettings Settings() {
        MountSettings settings;
        settings.slewRateDegreesPerSecond = 2.0;
        settings.site = Site{Radians(52.5), Radians(13.4)};
        return settings;
    }
    // A position at the given altitude and azimuth (degrees) right now.
    Equatorial At(double altitude, double azimuth) const {
        return ToEquatorial({Radians(altitude), Radians(azimuth)}, mount.GetSite(), mount.Now());
    }

    ManualClock clock;
    Mount mount;
};

}  // namespace velno::sim::test
