// The scripted fake telescope itself: what the serial tests stand on.
#include "fake_telescope.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace velno::test {
namespace {

// The near side as a plain descriptor, put in raw mode by the test (the fake
// leaves that to whoever opens the port).
class NearSide {
  public:
    explicit NearSide(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios settings{};
        tcgetattr(fd_, &settings);
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~NearSide() { close(fd_); }
    void Write(const std::string& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Up to `count` bytes, waiting at most `ms` for each.
    std::string Read(size_t count, int ms = 5000) {
        std::string bytes;
        pollfd in{fd_, POLLIN, 0};
        while (bytes.size() < count && poll(&in, 1, ms) > 0) {
            if (in.revents & POLLHUP) {
                break;
            }
            char chunk[256];
            ssize_t n = read(fd_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (n <= 0) {
                break;
            }
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

TEST(FakeTelescopeTest, LeavesTheSlaveInCookedMode) {
    FakeTelescope fake;
    int fd = open(fake.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    ASSERT_EQ(tcgetattr(fd, &settings), 0);
    EXPECT_NE(settings.c_lflag & ICANON, 0u);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    close(fd);
}

TEST(FakeTelescopeTest, AnswersInScriptOrderAndRecordsEverything) {
    FakeTelescope fake;
    fake.Answer(":GR#", "12:34:56#");
    fake.Answer(":GD#", "+45*00:00#", FakeTelescope::Milliseconds(50));
    NearSide near(fake.SlavePath());
    near.Write("noise:GR#");
    EXPECT_EQ(near.Read(9), "12:34:56#");
    near.Write(":GD#");
    EXPECT_EQ(near.Read(10), "+45*00:00#");
    EXPECT_TRUE(fake.WaitForScriptDone());
    EXPECT_EQ(fake.Received(), "noise:GR#:GD#");
}

TEST(FakeTelescopeTest, StandingRuleAnswersEveryTime) {
    FakeTelescope fake;
    fake.AlwaysAnswer("P", "p");
    NearSide near(fake.SlavePath());
    for (int i = 0; i < 5; ++i) {
        near.Write("P");
        EXPECT_EQ(near.Read(1), "p");
    }
}

TEST(FakeTelescopeTest, SilentStepConsumesWithoutAnswer) {
    FakeTelescope fake;
    fake.StaySilent("A");
    fake.Answer("B", "b");
    NearSide near(fake.SlavePath());
    near.Write("AB");
    EXPECT_EQ(near.Read(1), "b");
    EXPECT_EQ(fake.Received(), "AB");
}

TEST(FakeTelescopeTest, HangUpIsSeenOnTheNearSide) {
    FakeTelescope fake;
    fake.HangUpAfter("bye");
    NearSide near(fake.SlavePath());
    near.Write("bye");
    ASSERT_TRUE(fake.WaitForScriptDone());
    pollfd in{near.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 5000), 1);
    EXPECT_NE(in.revents & POLLHUP, 0);
    EXPECT_FALSE(fake.Send("x"));
}

TEST(FakeTelescopeTest, SendWritesFromTheCallersThread) {
    FakeTelescope fake;
    NearSide near(fake.SlavePath());
    std::string big(3000, 'z');
    ASSERT_TRUE(fake.Send(big));
    EXPECT_EQ(near.Read(big.size()), big);
}

}  // namespace
}  // namespace velno::test
