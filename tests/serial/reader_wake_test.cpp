// How the reader takes a reply while the host's thread waits for it. The far
// side sends the reply in pieces (one write each, a pause between), so the
// pieces fall across the reader's wake-ups in every way a line delivers
// them; the wait must end with the reply's bytes in the ring, a wait for a
// count must cost the reader one wake-up however many pieces it came in, and
// once nobody waits for a count the reader must take each byte as it comes
// again (a terminator wait right after sees its bytes at once).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_telescope.h"
#include "serial/serial_link.h"

namespace velno {
namespace {

using std::chrono::milliseconds;
using test::FakeTelescope;

constexpr int kNone = LinkWaits::kNoTerminator;

// What happens after the last piece, while the wait may still be going on.
enum class After { Nothing, HangUp, Close, TimeOut };

struct WakeCase {
    const char* name;
    int count;
    int terminator;
    std::vector<std::string> pieces;
    After after;
    int leastHeld;                    // the fewest bytes the wait may report; 0: it must fail
    std::optional<std::string> ring;  // the ring's bytes in the end, when they are known
    int readerChunks = 0;             // the reader's chunks for the reply; 0: not counted
    bool thenTerminatorWait = true;   // (a flood is still arriving when the test looks)
};

std::string Pattern(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>('A' + i % 23);
    }
    return bytes;
}

template <typename Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    return condition();
}

class ReaderWakeTest : public ::testing::TestWithParam<WakeCase> {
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

    // Starts a wait on a thread of its own and returns once it has said
    // what it waits for, so that the far side answers only then.
    std::future<int> StartWait(int count, int terminator, milliseconds timeout) {
        auto wait = std::async(std::launch::async, [this, count, terminator, timeout] {
            return link.Waits().WaitForBytes(count, terminator, timeout);
        });
        EXPECT_TRUE(Eventually([this] { return link.Waits().Waiting(); }));
        return wait;
    }

    // Waits until the ring holds `length` bytes, then takes them all.
    std::string RingOnceItHolds(size_t length) {
        EXPECT_TRUE(Eventually([&] { return link.Ring().Count() == static_cast<int>(length); }));
        std::string bytes(static_cast<size_t>(link.Ring().Count()), '\0');
        link.Ring().Read(bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }

    FakeTelescope fake;
    SerialLink link;
};

TEST_P(ReaderWakeTest, ReplyEndsTheWaitWithEveryByteInTheRing) {
    const WakeCase& c = GetParam();
    // A hang-up or a close must end the wait long before its time-out.
    const milliseconds timeout(c.after == After::TimeOut ? 300 : 60000);
    std::future<int> wait = StartWait(c.count, c.terminator, timeout);
    const auto start = std::chrono::steady_clock::now();
    const int chunksBefore = link.ChunksReceived();
    for (const std::string& piece : c.pieces) {
        ASSERT_TRUE(fake.Send(piece));
        std::this_thread::sleep_for(milliseconds(20));
    }
    if (c.after == After::HangUp) {
        fake.HangUp();
    } else if (c.after == After::Close) {
        link.SetConnected(false);
        link.CloseSerialPort();
    }
    const int held = wait.get();
    if (c.after != After::TimeOut) {
        EXPECT_LT(std::chrono::steady_clock::now() - start, timeout / 2);
    }
    if (c.leastHeld == 0) {
        EXPECT_EQ(held, 0);
    } else {
        EXPECT_GE(held, c.leastHeld);
    }
    if (c.after == After::TimeOut) {
        // What came of a reply cut short is in the ring when the wait ends.
        EXPECT_EQ(link.Ring().Count(), 3);
    }
    if (c.readerChunks > 0) {
        EXPECT_EQ(link.ChunksReceived() - chunksBefore, c.readerChunks);
    }
    if (c.ring) {
        EXPECT_EQ(RingOnceItHolds(c.ring->size()), *c.ring);
    }
    if (c.thenTerminatorWait && (c.after == After::Nothing || c.after == After::TimeOut)) {
        // Nobody waits for a count any more: a terminator wait ends at its
        // terminator, not at what the last count would have held back.
        std::future<int> next = StartWait(64, '#', milliseconds(10000));
        ASSERT_TRUE(fake.Send("z#"));
        EXPECT_EQ(next.get(), 2);
        EXPECT_EQ(RingOnceItHolds(2), "z#");
    }
}

const std::string kFlood = Pattern(3000);

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReaderWakeTest,
    ::testing::Values(
        WakeCase{"CountInThreePiecesWakesTheReaderOnce",
                 6,
                 kNone,
                 {"ab", "cd", "ef"},
                 After::Nothing,
                 6,
                 "abcdef",
                 1},
        WakeCase{"CountMetInsideAPiece", 3, kNone, {"ab", "cdef"}, After::Nothing, 3, "abcdef"},
        WakeCase{"ReplyLongerThanTheCount", 4, kNone, {"abcdefgh"}, After::Nothing, 4, "abcdefgh"},
        WakeCase{"TerminatorInTheMiddleOfABurst", 64, '#', {"12#34"}, After::Nothing, 3, "12#34"},
        WakeCase{"TerminatorAfterSeveralPieces",
                 64,
                 '#',
                 {"12:", "34:", "56#"},
                 After::Nothing,
                 9,
                 "12:34:56#"},
        WakeCase{"FloodDuringACountWaitKeepsTheOldest",
                 8,
                 kNone,
                 {kFlood},
                 After::Nothing,
                 8,
                 kFlood.substr(0, ReceiveRing::kCapacity),
                 0,
                 false},
        // The terminal's hang-up may discard what it still held back: the
        // ring's bytes are not known.
        WakeCase{
            "HangUpWhileHeldBackEndsTheWait", 10, kNone, {"abc"}, After::HangUp, 0, std::nullopt},
        WakeCase{
            "CloseWhileHeldBackEndsTheWait", 10, kNone, {"abc"}, After::Close, 0, std::nullopt},
        WakeCase{"AbandonedCountWaitLetsItsBytesIn", 10, kNone, {"abc"}, After::TimeOut, 0, "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno
