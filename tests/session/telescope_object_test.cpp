// The telescope object and the session record it shares.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_host.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

// Exercises CTelescope through its own methods: what a fresh object reports, what assignment
// copies and which values outlive an object. The connection state and the slew target are seen by
// two live objects alike, while the comm port is still found after the object that set it is gone.
// The tests that connect install a driver in the TestHost and call LoadDefaults before
// OpenCommSession.
TEST(TelescopeObjectTest, FreshObjectHasNoCapabilitiesAndNoSession) {
    TestHost host;
    CTelescope telescope;
    EXPECT_EQ(telescope.CanSlew() | telescope.CanSetPos() | telescope.CanSetTime() |
                  telescope.CanSync() | telescope.CanGetRADec() | telescope.CanGetAltAz(),
              0);
    EXPECT_EQ(telescope.m_bCanShutdown | telescope.m_bNoSerialPort, 0);
    EXPECT_EQ(telescope.IsConnected(), 0);
    // Filled beforehand, so the empty string below proves that GetSlewTarget writes even when no
    // target is set.
    char target[128] = "garbage";
    telescope.GetSlewTarget(target);
    EXPECT_STREQ(target, "");
}

TEST(TelescopeObjectTest, CommPortIsStoredAsGiven) {
    CTelescope telescope;
    telescope.SetCommPort(-3);
    EXPECT_EQ(telescope.GetCommPort(), -3);
}

TEST(TelescopeObjectTest, SlewTargetKeepsUpTo127Characters) {
    CTelescope telescope;
    char back[128];
    const std::string full(127, 'a');
    telescope.SetSlewTarget(full.c_str());
    telescope.GetSlewTarget(back);
    EXPECT_EQ(std::string(back), full);

    // 131 characters go in and 127 come back, which with the terminator fill the caller's 128
    // bytes.
    const std::string longer = std::string(127, 'b') + "cdef";
    telescope.SetSlewTarget(longer.c_str());
    telescope.GetSlewTarget(back);
    EXPECT_EQ(std::string(back), std::string(127, 'b'));

    telescope.SetSlewTarget("");
    telescope.GetSlewTarget(back);
    EXPECT_STREQ(back, "");
}

TEST(TelescopeObjectTest, AssignmentCopiesAllEightFields) {
    CTelescope a;
    CTelescope b;
    // The loop needs the eight ints to lie side by side from m_bCanSlew on. They get 10 to 17, all
    // different, so a mixed-up field shows.
    int* fields = &a.m_bCanSlew;
    for (int i = 0; i < 8; ++i) {
        fields[i] = i + 10;
    }
    b.SetCommPort(42);
    b = a;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Only b was given a port, yet it survives being overwritten by a: the port is not kept in the
    // object.
    EXPECT_EQ(b.GetCommPort(), 42);
}

TEST(TelescopeObjectTest, NewObjectFindsPortButNotTheOldSlewTarget) {
    TestHost host;
    {
        CTelescope first;
        first.SetCommPort(6);
        first.SetSlewTarget("M42");
    }
    CTelescope second;
    char target[128];
    second.GetSlewTarget(target);
    EXPECT_EQ(second.GetCommPort(), 6);
    EXPECT_STREQ(target, "");
    EXPECT_EQ(second.IsConnected(), 0);
}

TEST(TelescopeObjectTest, SecondObjectLeavesTheFirstObjectsSessionAlone) {
    TestHost host;
    host.InstallDriver("fixture_managed", "lx200.drv");
    CTelescope first;
    first.LoadDefaults();
    first.SetSlewTarget("M31");
    ASSERT_EQ(first.OpenCommSession(), 1);
    {
        CTelescope second;
        EXPECT_EQ(second.IsConnected(), 1);
        char target[128];
        second.GetSlewTarget(target);
        EXPECT_STREQ(target, "M31");
    }
    // The inner object's destruction must not end the session, or this check and the Sync after it
    // fail.
    EXPECT_EQ(first.IsConnected(), 1);
    EXPECT_EQ(first.Sync(), 1);
    first.CloseCommSession();
}

TEST(TelescopeObjectTest, CapabilitiesSurviveClosing) {
    TestHost host;
    host.InstallDriver("fixture_managed", "lx200.drv");
    setenv("VELNO_FIXTURE_ANSWERS", "3=5", 1);
    CTelescope telescope;
    telescope.LoadDefaults();
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    telescope.CloseCommSession();
    unsetenv("VELNO_FIXTURE_ANSWERS");
    EXPECT_EQ(telescope.CanSlew(), 5);
    EXPECT_EQ(telescope.IsConnected(), 0);
}

}  // namespace
}  // namespace velno::test
