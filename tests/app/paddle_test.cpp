// The hand paddle without a telescope: the bytes a terminal sends for each
// key, and what each key does to the motion and the rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paddle.h"
#include "velno/driver.h"

namespace telescopectl {
namespace {

using Keys = std::vector<PaddleKey>;

TEST(PaddleKeys, DecodesArrowsDigitsSpaceAndQuitFromTerminalBytes) {
    const struct {
        const char* what;
        std::string bytes;
        Keys keys;
    } cases[] = {
        {"cursor keys",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {PaddleKey::Up, PaddleKey::Down, PaddleKey::Right, PaddleKey::Left}},
        {"application cursor keys", "\x1bOA\x1bOD", {PaddleKey::Up, PaddleKey::Left}},
        {"with a modifier", "\x1b[1;5A", {PaddleKey::Up}},
        {"rates, stop, quit",
         "14 q",
         {PaddleKey::Rate1, PaddleKey::Rate4, PaddleKey::Stop, PaddleKey::Quit}},
        {"other keys and sequences skipped", "x5\x1b[H\x1b[3~Q", {PaddleKey::Quit}},
        {"a lone escape", "\x1bq", {PaddleKey::Quit}},
    };
    for (const auto& c : cases) {
        std::string pending;
        EXPECT_EQ(DecodeKeys(c.bytes, pending), c.keys) << c.what;
        EXPECT_EQ(pending, "") << c.what;
    }
}

// A terminal may deliver an escape sequence in two reads.
TEST(PaddleKeys, ASequenceSplitAcrossReadsIsKeptForTheNext) {
    const struct {
        std::string first;
        std::string second;
        Keys keys;
    } cases[] = {
        {"\x1b", "[C", {PaddleKey::Right}},
        {"\x1b[", "C", {PaddleKey::Right}},
        {"\x1b[1;", "5C", {PaddleKey::Right}},
        {"2\x1bO", "C", {PaddleKey::Rate2, PaddleKey::Right}},
    };
    for (const auto& c : cases) {
        std::string pending;
        Keys keys = DecodeKeys(c.first, pending);
        EXPECT_FALSE(pending.empty()) << c.first;
        for (PaddleKey key : DecodeKeys(c.second, pending)) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, c.keys) << c.first;
        EXPECT_EQ(pending, "");
    }
}

TEST(PaddleState, ArrowsToggleTheirAxisAndSpaceStopsBoth) {
    PaddleState paddle;
    const struct {
        PaddleKey key;
        bool changed;
        int primary;
        int secondary;
    } steps[] = {
        {PaddleKey::Up, true, 0, 1},      // north
        {PaddleKey::Left, true, 1, 1},    // and east, both axes at once
        {PaddleKey::Down, true, 1, -1},   // south replaces north
        {PaddleKey::Down, true, 1, 0},    // the same arrow again stops its axis
        {PaddleKey::Right, true, -1, 0},  // west replaces east
        {PaddleKey::Stop, true, 0, 0},   {PaddleKey::Stop, false, 0, 0},  // nothing was moving
    };
    for (const auto& step : steps) {
        EXPECT_EQ(paddle.Press(step.key), step.changed);
        EXPECT_EQ(paddle.Sense(VELNO_AXIS_PRIMARY), step.primary);
        EXPECT_EQ(paddle.Sense(VELNO_AXIS_SECONDARY), step.secondary);
    }
}

TEST(PaddleState, DigitsPickTheRateAndQKeepsTheMotionForTheStopAtTheEnd) {
    PaddleState paddle;
    EXPECT_EQ(paddle.Rate(), velno::paddle::NamedRate::Centering);
    EXPECT_TRUE(paddle.Press(PaddleKey::Rate4));
    EXPECT_EQ(paddle.Rate(), velno::paddle::NamedRate::Max);
    EXPECT_FALSE(paddle.Press(PaddleKey::Rate4));
    EXPECT_TRUE(paddle.Press(PaddleKey::Rate1));
    EXPECT_EQ(paddle.Rate(), velno::paddle::NamedRate::Guide);
    paddle.Press(PaddleKey::Up);
    EXPECT_FALSE(paddle.Press(PaddleKey::Quit));
    EXPECT_TRUE(paddle.Quitting());
}

}  // namespace
}  // namespace telescopectl
