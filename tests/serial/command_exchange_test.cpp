// The exchange's wait, with a clock the test drives: the order of the tests
// in each pass and the number of sleeps.
#include "serial/command_exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "session/session_state.h"

namespace velno {
namespace {

using std::chrono::milliseconds;

class ExchangeWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        State().Ring.Empty();
        State().Connected = 1;
    }
    void TearDown() override {
        State().Ring.Empty();
        State().Connected = 0;
    }
    // A clock that moves only when the exchange sleeps; `onSleep` may act
    // as the reader (append bytes) or the host (clear Connected).
    ExchangeClock Clock() {
        return {[this] { return now; },
                [this](milliseconds pause) {
                    ++sleeps;
                    now += pause;
                    if (onSleep) {
                        onSleep();
                    }
                }};
    }

    milliseconds now{1000};
    int sleeps = 0;
    std::function<void()> onSleep;
};

TEST_F(ExchangeWaitTest, CompleteReplyIsTakenWithoutSleeping) {
    State().Ring.Write("12345", 5);
    EXPECT_TRUE(WaitForReply(5, milliseconds(5000), Clock()));
    EXPECT_EQ(sleeps, 0);
}

TEST_F(ExchangeWaitTest, ZeroLengthReplyIsCompleteAtOnce) {
    EXPECT_TRUE(WaitForReply(0, milliseconds(5000), Clock()));
    EXPECT_EQ(sleeps, 0);
}

TEST_F(ExchangeWaitTest, CountComesBeforeConnected) {
    State().Ring.Write("ab", 2);
    State().Connected = 0;
    EXPECT_TRUE(WaitForReply(2, milliseconds(5000), Clock()));
}

TEST_F(ExchangeWaitTest, NotConnectedFailsAtTheFirstTest) {
    State().Connected = 0;
    EXPECT_FALSE(WaitForReply(1, milliseconds(5000), Clock()));
    EXPECT_EQ(sleeps, 0);
}

TEST_F(ExchangeWaitTest, ZeroTimeoutFailsAtTheFirstTest) {
    EXPECT_FALSE(WaitForReply(1, milliseconds(0), Clock()));
    EXPECT_EQ(sleeps, 0);
}

TEST_F(ExchangeWaitTest, TimeoutEndsAfterTheFullTimeInTenMillisecondSteps) {
    EXPECT_FALSE(WaitForReply(1, milliseconds(5000), Clock()));
    EXPECT_EQ(sleeps, 500);
    EXPECT_EQ(now, milliseconds(6000));
}

TEST_F(ExchangeWaitTest, ReplyArrivingMidWaitIsTakenAtTheNextPoll) {
    onSleep = [this] {
        if (sleeps == 3) {
            State().Ring.Write("xyz", 3);
        }
    };
    EXPECT_TRUE(WaitForReply(3, milliseconds(5000), Clock()));
    EXPECT_EQ(sleeps, 3);
}

TEST_F(ExchangeWaitTest, ClosingSessionEndsTheWait) {
    onSleep = [this] {
        if (sleeps == 2) {
            State().Connected = 0;
        }
    };
    EXPECT_FALSE(WaitForReply(1, milliseconds(5000), Clock()));
    EXPECT_EQ(sleeps, 2);
}

TEST_F(ExchangeWaitTest, ReplyOf1024CanNeverBeMet) {
    std::string full(1023, 'a');
    State().Ring.Write(full.data(), 1023);
    EXPECT_FALSE(WaitForReply(1024, milliseconds(100), Clock()));
    EXPECT_EQ(sleeps, 10);
}

TEST_F(ExchangeWaitTest, ClockNearWhereA32BitCounterWrapsStillWaitsFully) {
    now = milliseconds(std::numeric_limits<uint32_t>::max() - 20);
    EXPECT_FALSE(WaitForReply(1, milliseconds(100), Clock()));
    EXPECT_EQ(sleeps, 10);
}

}  // namespace
}  // namespace velno
