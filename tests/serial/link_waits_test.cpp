// The driver's waits on the link: for a count, for a terminator (also when
// the unread bytes run across the end of the ring's storage), for the line
// to go quiet; woken by the reader only when complete, and ended by a
// hang-up or a close. A real port is open, with its reader idle (the fake
// telescope sends nothing); the test plays the reader's part through Append.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "fake_telescope.h"
#include "link_test_clocks.h"
#include "serial/serial_link.h"

namespace velno {
namespace {

using std::chrono::milliseconds;
using test::FakeTelescope;
using test::StepClock;
using test::StillClock;

constexpr int kNone = LinkWaits::kNoTerminator;

template <typename Clock>
class OpenLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link.SetCommTimeout(50);
        ASSERT_EQ(link.OpenSerialPort(fake.SlavePath(), {9600, 0, 8, 0}).outcome,
                  PortOutcome::PortOpened);
    }
    void TearDown() override {
        link.SetConnected(false);
        link.CloseSerialPort();
    }

    FakeTelescope fake;
    Clock clock;
    SerialLink link{clock};
};

using DriverWaitTest = OpenLinkTest<StepClock>;

TEST_F(DriverWaitTest, BytesAlreadyThereCompleteTheWaitAtOnce) {
    link.Append("ab#cd", 5);
    EXPECT_EQ(link.Waits().WaitForBytes(100, '#', milliseconds(5000)), 5);
    EXPECT_EQ(link.Waits().WaitForBytes(5, kNone, milliseconds(0)), 5);
    EXPECT_EQ(clock.waits, 0);
}

TEST_F(DriverWaitTest, TimeRunsOutWithoutTheTerminator) {
    const auto start = clock.now;
    link.Append("12:34", 5);
    EXPECT_EQ(link.Waits().WaitForBytes(100, '#', milliseconds(300)), 0);
    EXPECT_EQ(clock.now - start, milliseconds(300));
    EXPECT_EQ(link.Ring().Count(), 5);  // nothing is read out
}

TEST_F(DriverWaitTest, ZeroTimeoutLooksOnce) {
    EXPECT_EQ(link.Waits().WaitForBytes(1, kNone, milliseconds(0)), 0);
    EXPECT_EQ(clock.waits, 0);
}

TEST_F(DriverWaitTest, HangUpEndsTheWaitButEarlierBytesCount) {
    clock.onWait = [&](StepClock::TimePoint) {
        link.Append("12#", 3);
        link.Waits().HungUp();
        return clock.now;
    };
    EXPECT_EQ(link.Waits().WaitForBytes(100, '#', milliseconds(5000)), 3);
    clock.onWait = [&](StepClock::TimePoint) { return clock.now; };
    EXPECT_EQ(link.Waits().WaitForBytes(100, kNone, milliseconds(5000)), 0);
    EXPECT_EQ(clock.waits, 1);
}

TEST_F(DriverWaitTest, NoPortOrNoSessionFailsAtOnce) {
    link.SetConnected(false);
    EXPECT_EQ(link.Waits().WaitForBytes(1, kNone, milliseconds(5000)), 0);
    link.SetConnected(true);
    link.CloseSerialPort();
    EXPECT_EQ(link.Waits().WaitForBytes(1, kNone, milliseconds(5000)), 0);
    EXPECT_EQ(link.Waits().WaitForQuiet(milliseconds(10), milliseconds(5000)), 0);
    EXPECT_EQ(clock.waits, 0);
}

// Where the unread bytes lie in the storage must not matter to the search
// for the terminator.
struct AcrossCase {
    const char* name;
    int consumedFirst;  // bytes appended and read before, to move the positions
    std::string bytes;  // then appended, unread
    bool holdsHash;
};

class TerminatorAcrossTheEndTest : public DriverWaitTest,
                                   public ::testing::WithParamInterface<AcrossCase> {};

TEST_P(TerminatorAcrossTheEndTest, TerminatorIsFoundWhereverItLies) {
    const AcrossCase& c = GetParam();
    std::string filler(static_cast<size_t>(c.consumedFirst), 'f');
    std::string sink(filler.size(), '\0');
    for (size_t at = 0; at < filler.size(); at += 512) {
        const int part = static_cast<int>(std::min<size_t>(512, filler.size() - at));
        link.Append(filler.data() + at, part);
        link.Ring().Read(sink.data(), part);
    }
    link.Append(c.bytes.data(), static_cast<int>(c.bytes.size()));
    const int expected = c.holdsHash ? static_cast<int>(c.bytes.size()) : 0;
    EXPECT_EQ(link.Waits().WaitForBytes(1000, '#', milliseconds(0)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ring, TerminatorAcrossTheEndTest,
    ::testing::Values(AcrossCase{"BeforeTheEnd", 1000, "ab#cdefghijklmnopqrstuvwxyz", true},
                      AcrossCase{"AfterTheEnd", 1000, "abcdefghijklmnopqrstuvwxyz#", true},
                      AcrossCase{"LastByteOfTheStorage", 1000, "abcdefghijklmnopqrstuvw#xy", true},
                      AcrossCase{"FirstByteOfTheStorage", 1000, "abcdefghijklmnopqrstuvwx#y", true},
                      AcrossCase{"ReadPositionResting", 1024, "abc#", true},
                      AcrossCase{"NoneAcrossTheEnd", 1000, "abcdefghijklmnopqrstuvwxyz", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverWaitTest, QuietLineEndsTheWaitAfterTheQuietTime) {
    const auto start = clock.now;
    EXPECT_EQ(link.Waits().WaitForQuiet(milliseconds(200), milliseconds(5000)), 1);
    EXPECT_EQ(clock.now - start, milliseconds(200));  // silence before the call does not count
}

TEST_F(DriverWaitTest, QuietTimeCountsFromTheLastArrival) {
    const auto start = clock.now;
    clock.onWait = [&](StepClock::TimePoint deadline) {
        if (clock.waits <= 3) {
            clock.now = start + milliseconds(150 * clock.waits);
            link.Append("x", 1);
            return clock.now;
        }
        return deadline;
    };
    EXPECT_EQ(link.Waits().WaitForQuiet(milliseconds(200), milliseconds(5000)), 1);
    EXPECT_EQ(clock.now - start, milliseconds(450 + 200));
    EXPECT_EQ(link.Ring().Count(), 3);  // what arrived stays unread
}

TEST_F(DriverWaitTest, LineThatNeverGoesQuietFailsAtTheTimeout) {
    const auto start = clock.now;
    clock.onWait = [&](StepClock::TimePoint deadline) {
        clock.now = std::min(deadline, clock.now + milliseconds(50));
        link.Append("x", 1);
        return clock.now;
    };
    EXPECT_EQ(link.Waits().WaitForQuiet(milliseconds(200), milliseconds(1000)), 0);
    EXPECT_EQ(clock.now - start, milliseconds(1000));
}

// With real threads: woken once, by the chunk that completes the wait, and
// at once by a close or a hang-up.
class DriverWakeTest : public OpenLinkTest<StillClock> {
  protected:
    std::future<int> WaitInBackground(int count, int terminator) {
        auto waiter = std::async(std::launch::async, [this, count, terminator] {
            return link.Waits().WaitForBytes(count, terminator, milliseconds(5000));
        });
        EXPECT_TRUE(clock.WaitForWaits(1));
        return waiter;
    }
};

TEST_F(DriverWakeTest, TerminatorWakesTheWaiter) {
    auto waiter = WaitInBackground(100, '#');
    link.Append("12:3", 4);
    link.Append("4:5", 3);
    EXPECT_EQ(link.Waits().Signals(), 0);
    link.Append("6#xy", 4);
    EXPECT_EQ(waiter.get(), 11);
    EXPECT_EQ(link.Waits().Signals(), 1);
    EXPECT_FALSE(clock.hung);
}

TEST_F(DriverWakeTest, CountWakesTheWaiter) {
    auto waiter = WaitInBackground(7, kNone);
    link.Append("abc", 3);
    link.Append("def", 3);
    EXPECT_EQ(link.Waits().Signals(), 0);
    link.Append("gh", 2);
    EXPECT_EQ(waiter.get(), 8);
    EXPECT_EQ(link.Waits().Signals(), 1);
    EXPECT_FALSE(clock.hung);
}

TEST_F(DriverWakeTest, HangUpWakesAndFailsTheWaiter) {
    auto waiter = WaitInBackground(1, '#');
    link.Waits().HungUp();
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_FALSE(clock.hung);
}

TEST_F(DriverWakeTest, CloseWakesAndFailsTheWaiter) {
    auto waiter = WaitInBackground(1, kNone);
    link.SetConnected(false);
    link.CloseSerialPort();
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_FALSE(clock.hung);
}

}  // namespace
}  // namespace velno
