// The fixture of the tests of simulator.drv through CTelescope: a session
// opened on the driver, and the readings and waits they share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sim/astro.h"
#include "test_host.h"
#include "velno/telescope.h"

#ifndef SIMULATOR_DRIVER_PATH
#error "SIMULATOR_DRIVER_PATH must name the built simulator.drv"
#endif

namespace velno::sim::test {

class SimulatorMotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(SIMULATOR_DRIVER_PATH, host.DriverFolder() / "simulator.drv");
        host.profile[{"Telescope", "Driver"}] = "simulator.drv";
        telescope.LoadDefaults();
        ASSERT_EQ(telescope.OpenCommSession(), 1);
    }
    void TearDown() override { telescope.CloseCommSession(); }

    Equatorial ReadRaDec() {
        double ra = -1, dec = -1;
        EXPECT_EQ(telescope.GetRADec(ra, dec), 1);
        return {ra, dec};
    }
    bool Slewing() {
        int slewing = -1;
        EXPECT_EQ(telescope.IsSlewing(slewing), 1);
        return slewing == 1;
    }
    // Polls until the mount reports no slew; false after the hang guard.
    bool WaitUntilStill(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Slewing()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Puts the mount at `position` at once: a goto and a sync on its target.
    void PlaceAt(const Equatorial& position) {
        ASSERT_EQ(telescope.SlewToRADec(position.ra, position.dec), 1);
        ASSERT_EQ(telescope.Sync(), 1);
    }

    ::velno::test::TestHost host;
    CTelescope telescope;
};

}  // namespace velno::sim::test
