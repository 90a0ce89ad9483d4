// simulator.drv as a module: what the selection dialog and the binding see
// before any session (description, comms parameters, capability answers).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "velno/driver.h"

namespace {

// Loads the driver without connecting and checks what it answers in that state: its description,
// its serial settings, its capabilities and its refusals. Each test looks its functions up by name
// and asserts that they exist before calling them. The module is loaded and closed around every
// test, and none of them opens a session.
class SimulatorModule : public ::testing::Test {
  protected:
    void SetUp() override {
        module = dlopen(SIMULATOR_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
    }
    void TearDown() override {
        if (module) {
            dlclose(module);
        }
    }
    // Gives null for a name the module does not export and records no failure, so the caller has
    // to check the pointer before using it.
    template <typename Function>
    Function Entry(const char* name) {
        return reinterpret_cast<Function>(dlsym(module, name));
    }
    void* module = nullptr;
};

TEST_F(SimulatorModule, DescribesItselfAndManagesItsOwnConnection) {
    auto describe = Entry<DriverDescriptionFn>("DriverDescription");
    ASSERT_NE(describe, nullptr);
    char buffer[DRIVER_DESCRIPTION_SIZE];
    // Filled with a letter so that the comparison succeeds only if the driver writes its own
    // terminating zero.
    std::memset(buffer, 'x', sizeof buffer);
    describe(buffer);
    EXPECT_STREQ(buffer, "Telescope simulator (no hardware)");

    auto comms = Entry<DriverGetCommsParametersFn>("DriverGetCommsParameters");
    ASSERT_NE(comms, nullptr);
    // Parity, data bits and stop bits start at -1, so a setting the driver leaves alone does not
    // pass for an answer.
    int baud = 0, parity = -1, bits = -1, stop = -1;
    comms(&baud, &parity, &bits, &stop);
    EXPECT_EQ(baud, BAUD_NO_SERIAL_PORT);
    EXPECT_EQ(parity, VELNO_PARITY_NONE);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(stop, VELNO_STOPBITS_ONE);
}

TEST_F(SimulatorModule, AnswersEveryCapabilityItExportsAndNoOther) {
    auto query = Entry<DriverQueryFn>("DriverQuery");
    ASSERT_NE(query, nullptr);
    const struct {
        int code;
        const char* entry;
    } capabilities[] = {
        {QUERY_GET_RADEC, "DriverGetRADec"},       {QUERY_GET_ALTAZ, "DriverGetAltAz"},
        {QUERY_SLEW, "DriverSlewRADec"},           {QUERY_SET_TIME, "DriverSetTime"},
        {QUERY_SET_POSITION, "DriverSetPosition"}, {QUERY_SYNC, "DriverSync"},
        {QUERY_SHUTDOWN, "DriverShutdown"}};
    // Both sides are checked: a capability answered with yes but not exported would leave the host
    // without a function to call.
    for (const auto& capability : capabilities) {
        EXPECT_EQ(query(capability.code), 1) << capability.entry;
        EXPECT_NE(dlsym(module, capability.entry), nullptr) << capability.entry;
    }
    // Codes outside the table, a negative one among them, have to get a plain no.
    EXPECT_EQ(query(2), 0);
    EXPECT_EQ(query(8), 0);
    EXPECT_EQ(query(-1), 0);
    // Nothing to configure: the selection dialog keeps Configure disabled.
    EXPECT_EQ(dlsym(module, "DriverConfig"), nullptr);
}

TEST_F(SimulatorModule, OperationsBeforeAConnectionFailAndWriteBothValues) {
    auto getRaDec = Entry<DriverGetRADecFn>("DriverGetRADec");
    auto slew = Entry<DriverSlewRADecFn>("DriverSlewRADec");
    auto sync = Entry<DriverSyncFn>("DriverSync");
    auto shutdown = Entry<DriverShutdownFn>("DriverShutdown");
    ASSERT_TRUE(getRaDec && slew && sync && shutdown);
    // Nonzero at the start, so the zeros expected below must have been written by the failing
    // call. A caller that ignores the result then finds no leftover numbers.
    double ra = 7, dec = 8;
    EXPECT_EQ(getRaDec(&ra, &dec, 50), 0);
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(dec, 0);
    EXPECT_EQ(slew(10, 20, 50), 0);
    EXPECT_EQ(sync(50), 0);
    shutdown();  // after a failed or missing connection: harmless
}

}  // namespace
