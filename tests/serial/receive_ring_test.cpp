// The receive ring's arithmetic, step by step, and the choices for an
// append that does not fit and a read of more than is there.
#include "serial/receive_ring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velno {
namespace {

// Byte n of a run starting at `first`: a pattern that shows order and origin.
std::string Bytes(int count, int first = 0) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>((first + i) % 251));
    }
    return bytes;
}

struct Step {
    char op;    // 'w' append, 'r' read, 'e' empty
    int count;  // bytes appended or asked for
    int readPos;
    int writePos;
    int unread;
};

struct RingCase {
    const char* name;
    std::vector<Step> steps;
};

// Test listings name a case by its name.
void PrintTo(const RingCase& c, std::ostream* out) {
    *out << c.name;
}

class RingArithmeticTest : public ::testing::TestWithParam<RingCase> {};

// Appends carry a running byte pattern; every read must return the very
// bytes that were appended, in order.
TEST_P(RingArithmeticTest, PositionsCountAndBytesFollowEachStep) {
    ReceiveRing ring;
    int appended = 0;
    int taken = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(std::string(1, step.op) + " " + std::to_string(step.count));
        if (step.op == 'w') {
            std::string bytes = Bytes(step.count, appended);
            EXPECT_EQ(ring.Write(bytes.data(), step.count), step.count);
            appended += step.count;
        } else if (step.op == 'r') {
            std::string buffer(step.count, '\xEE');
            EXPECT_EQ(ring.Read(buffer.data(), step.count), step.count);
            EXPECT_EQ(buffer, Bytes(step.count, taken));
            taken += step.count;
        } else {
            ring.Empty();
            taken = appended;
        }
        EXPECT_EQ(ring.ReadPosition(), step.readPos);
        EXPECT_EQ(ring.WritePosition(), step.writePos);
        EXPECT_EQ(ring.Count(), step.unread);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ring, RingArithmeticTest,
    ::testing::Values(
        RingCase{"NewRingIsEmpty", {}},
        RingCase{"WrapAroundWalk",
                 {{'w', 1000, 0, 1000, 1000},
                  {'r', 1000, 1000, 1000, 0},
                  {'w', 24, 1000, 0, 24},
                  {'r', 24, 1024, 0, 0},
                  {'w', 5, 1024, 5, 5},
                  {'r', 5, 5, 5, 0}}},
        RingCase{"ReadAcrossTheEnd",
                 {{'w', 1020, 0, 1020, 1020},
                  {'r', 1020, 1020, 1020, 0},
                  {'w', 10, 1020, 6, 10},
                  {'r', 10, 6, 6, 0}}},
        RingCase{"AppendUpToTheEndWrapsToZero",
                 {{'w', 500, 0, 500, 500}, {'r', 500, 500, 500, 0}, {'w', 524, 500, 0, 524}}},
        RingCase{"FullRingHolds1023", {{'w', 1023, 0, 1023, 1023}}},
        RingCase{"EmptyingStartsAgainAtZero",
                 {{'w', 700, 0, 700, 700},
                  {'r', 100, 100, 700, 600},
                  {'e', 0, 0, 0, 0},
                  {'w', 3, 0, 3, 3},
                  {'r', 3, 3, 3, 0}}},
        RingCase{"ReadOfZeroChangesNothing", {{'w', 9, 0, 9, 9}, {'r', 0, 0, 9, 9}}},
        RingCase{"PartialReadsThenWrap",
                 {{'w', 1000, 0, 1000, 1000},
                  {'r', 600, 600, 1000, 400},
                  {'w', 600, 600, 576, 1000},
                  {'r', 424, 1024, 576, 576},
                  {'r', 576, 576, 576, 0}}}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

TEST(RingOverflowTest, AppendThatDoesNotFitKeepsTheOldestBytes) {
    ReceiveRing ring;
    std::string first = Bytes(1000);
    ring.Write(first.data(), 1000);
    std::string more = Bytes(100, 1000);
    EXPECT_EQ(ring.Write(more.data(), 100), 23);  // only the free room is used
    EXPECT_EQ(ring.Count(), 1023);
    std::string out(1023, '\0');
    EXPECT_EQ(ring.Read(out.data(), 1023), 1023);
    EXPECT_EQ(out, Bytes(1023));  // the first 1023 bytes, in order
}

TEST(RingOverflowTest, AppendToAFullRingNeverLowersTheCount) {
    ReceiveRing ring;
    std::string bytes = Bytes(1024);
    EXPECT_EQ(ring.Write(bytes.data(), 1024), 1023);
    EXPECT_EQ(ring.Write(bytes.data(), 1024), 0);
    EXPECT_EQ(ring.Write(bytes.data(), 1), 0);
    EXPECT_EQ(ring.Count(), 1023);
}

TEST(RingOverflowTest, FullRingAcrossTheEndStaysInsideTheStorage) {
    ReceiveRing ring;
    std::string bytes = Bytes(1024);
    ring.Write(bytes.data(), 1000);
    std::string sink(1000, '\0');
    ring.Read(sink.data(), 1000);
    EXPECT_EQ(ring.Write(bytes.data(), 1024), 1023);
    EXPECT_EQ(ring.WritePosition(), 999);
    EXPECT_EQ(ring.Count(), 1023);
    std::string out(1023, '\0');
    ring.Read(out.data(), 1023);
    EXPECT_EQ(out, bytes.substr(0, 1023));
}

TEST(RingOverReadTest, DeliversOnlyWhatIsThereAndLeavesTheRestOfTheBuffer) {
    ReceiveRing ring;
    ring.Write("abc", 3);
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(ring.Read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 8), "abcxxxxx");
    EXPECT_EQ(ring.Count(), 0);
    EXPECT_EQ(ring.ReadPosition(), ring.WritePosition());
}

TEST(RingOverReadTest, ReadOfAnEmptyRingDeliversNothing) {
    ReceiveRing ring;
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ring.Read(buffer, 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
}

}  // namespace
}  // namespace velno
