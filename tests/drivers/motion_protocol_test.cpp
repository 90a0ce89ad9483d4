// The motion commands of lx200.drv and nexstar.drv as bytes: every direction,
// speed, pulse and rate the drivers can send, and the replies they read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/motion_state.h"
#include "common/rate_range.h"
#include "lx200/lx200_motion.h"
#include "nexstar/nexstar_motion.h"

namespace {
using namespace std::string_literals;
using velno::drivers::kSiderealDegreesPerSecond;

// Short names for the driver's axis constants; in the cases below the primary axis carries east
// and west, the secondary north and south.
constexpr int kPrimary = VELNO_AXIS_PRIMARY;
constexpr int kSecondary = VELNO_AXIS_SECONDARY;

// ---- LX200 -------------------------------------------------------------------

TEST(Lx200Motion, MovesAndStopsEachDirection) {
    struct Case {
        int axis;
        bool positive;
        const char* move;
        const char* stop;
    };
    // The letters come without the leading ':' and closing '#' that frame them on the line, so
    // "Me" here travels as ":Me#". Positive means east on the primary axis and north on the
    // secondary. A stop names its direction too.
    for (const Case& c :
         {Case{kPrimary, true, "Me", "Qe"}, Case{kPrimary, false, "Mw", "Qw"},
          Case{kSecondary, true, "Mn", "Qn"}, Case{kSecondary, false, "Ms", "Qs"}}) {
        EXPECT_EQ(velno::lx200::MoveLetters(c.axis, c.positive), c.move);
        EXPECT_EQ(velno::lx200::StopLetters(c.axis, c.positive), c.stop);
    }
}

TEST(Lx200Motion, PulseCarriesFourDigitsOfMilliseconds) {
    struct Case {
        int direction;
        int milliseconds;
        std::optional<std::string> letters;
    };
    // The number is zero-padded to four digits, so 500 ms becomes "0500". Both ends of the range,
    // 0 and 9999, are accepted; 10000 would need a fifth digit and -1 has no form, so both give
    // nullopt instead of a clipped pulse.
    for (const Case& c :
         {Case{VELNO_GUIDE_NORTH, 500, "Mgn0500"s}, Case{VELNO_GUIDE_SOUTH, 0, "Mgs0000"s},
          Case{VELNO_GUIDE_EAST, 9999, "Mge9999"s}, Case{VELNO_GUIDE_WEST, 1, "Mgw0001"s},
          Case{VELNO_GUIDE_WEST, 10000, std::nullopt}, Case{VELNO_GUIDE_NORTH, -1, std::nullopt}}) {
        EXPECT_EQ(velno::lx200::PulseLetters(c.direction, c.milliseconds), c.letters)
            << c.direction << " " << c.milliseconds;
    }
}

TEST(Lx200Motion, FourFixedSpeedsSlowestFirst) {
    using velno::lx200::Speed;
    const auto ranges = velno::lx200::SpeedRanges();
    ASSERT_EQ(ranges.size(), 4u);
    // Each range is a single point, minimum equal to maximum, because the mount has fixed speeds
    // and nothing between them. The strict comparison with the previous entry also rules out
    // duplicates.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].minimum, ranges[i].maximum);
        // The first entry has no predecessor; with an unsigned index, i - 1 would wrap around.
        if (i > 0) {
            EXPECT_GT(ranges[i].minimum, ranges[i - 1].maximum);
        }
    }
    struct Case {
        double degreesPerSecond;
        std::optional<Speed> speed;
        const char* letters;
    };
    // The sign only gives the direction, so -16 times sidereal still finds Centering. A rate
    // between two speeds is refused and not rounded: 1.0 lies between 16 times sidereal (about
    // 0.07 degrees per second) and 1.5. So is 8.1, just above the fastest.
    for (const Case& c : {Case{0.5 * kSiderealDegreesPerSecond, Speed::Guide, "RG"},
                          Case{-16.0 * kSiderealDegreesPerSecond, Speed::Centering, "RC"},
                          Case{1.5, Speed::Find, "RM"}, Case{-8.0, Speed::Max, "RS"},
                          Case{1.0, std::nullopt, ""}, Case{8.1, std::nullopt, ""}}) {
        EXPECT_EQ(velno::lx200::SpeedOf(c.degreesPerSecond), c.speed) << c.degreesPerSecond;
        // The refused cases have no speed to dereference; their empty letters are never compared.
        if (c.speed) {
            EXPECT_EQ(velno::lx200::RateLetters(*c.speed), c.letters);
        }
    }
}

TEST(Lx200Motion, TrackingRatesAndPierSide) {
    EXPECT_EQ(velno::lx200::TrackingRateLetters(VELNO_TRACK_SIDEREAL), std::optional("TQ"s));
    EXPECT_EQ(velno::lx200::TrackingRateLetters(VELNO_TRACK_LUNAR), std::optional("TL"s));
    EXPECT_EQ(velno::lx200::TrackingRateLetters(VELNO_TRACK_SOLAR), std::optional("TS"s));
    // King has no letters here, and nullopt keeps the caller from sending a wrong rate in its
    // place.
    EXPECT_EQ(velno::lx200::TrackingRateLetters(VELNO_TRACK_KING), std::nullopt);
    struct Case {
        const char* reply;
        std::optional<int> side;
    };
    // The reply must match as a whole: case counts, the closing '#' must be there, and the
    // one-letter form that the NexStar parser takes is refused.
    for (const Case& c : {Case{"East#", VELNO_PIER_EAST}, Case{"West#", VELNO_PIER_WEST},
                          Case{"east#", std::nullopt}, Case{"East", std::nullopt},
                          Case{"E#", std::nullopt}, Case{"24#", std::nullopt}}) {
        EXPECT_EQ(velno::lx200::ParsePierSide(c.reply), c.side) << c.reply;
    }
}

// ---- NexStar -----------------------------------------------------------------

struct FrameCase {
    const char* name;
    std::optional<std::string> frame;
    // nullopt means that the driver must refuse to build a frame.
    std::optional<std::string> expected;
};

// Both sides are optionals, so a refused command equals an expected nullopt without a special
// case. EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one
// failed.
void ExpectFrames(std::initializer_list<FrameCase> cases) {
    for (const FrameCase& c : cases) {
        EXPECT_EQ(c.frame, c.expected) << c.name;
    }
}

// The s suffix keeps all eight bytes. A plain C string would end at the first zero, after five.
const std::string kEastRate9 = "P\x02\x10\x25\x09\x00\x00\x00"s;

TEST(NexStarMotion, MovesAtFixedAndVariableRates) {
    using velno::nexstar::FixedRateSpeed;
    using velno::nexstar::MoveCommand;
    // A speed that equals a fixed rate uses the fixed-rate frame, 0x24 for the motor's positive
    // way and 0x25 for negative; 2 times sidereal is rate 1. Other speeds go out in quarter
    // arcseconds per second with 0x06 or 0x07: 120 * 4 = 480 = 0x01e0. 0.1 arcseconds per second
    // is 0.4 quarters, less than one step, and is refused. The last argument turns only the
    // secondary axis.
    ExpectFrames({
        // East is the right ascension motor's negative direction.
        {"east at rate 9", MoveCommand(kPrimary, FixedRateSpeed(9)), kEastRate9},
        {"west at rate 1", MoveCommand(kPrimary, -FixedRateSpeed(1)),
         "P\x02\x10\x24\x01\x00\x00\x00"s},
        {"south at rate 1", MoveCommand(kSecondary, -2.0 * kSiderealDegreesPerSecond),
         "P\x02\x11\x25\x01\x00\x00\x00"s},
        {"north 120\"/s", MoveCommand(kSecondary, 120.0 / 3600.0),
         "P\x03\x11\x06\x01\xe0\x00\x00"s},
        {"west 120\"/s", MoveCommand(kPrimary, -120.0 / 3600.0), "P\x03\x10\x06\x01\xe0\x00\x00"s},
        {"stop", MoveCommand(kPrimary, 0.0), "P\x02\x10\x24\x00\x00\x00\x00"s},
        // After the flip to the normal pointing state north is negative.
        {"north reversed", MoveCommand(kSecondary, 120.0 / 3600.0, true),
         "P\x03\x11\x07\x01\xe0\x00\x00"s},
        {"east not reversed", MoveCommand(kPrimary, FixedRateSpeed(9), true), kEastRate9},
        {"too fast", MoveCommand(kPrimary, 3.5), std::nullopt},
        {"too slow", MoveCommand(kSecondary, 0.1 / 3600.0), std::nullopt},
    });
}

TEST(NexStarMotion, GuidesThroughTheMotorControllers) {
    using velno::nexstar::GuidePulseCommand;
    // The percentage is a signed byte, so -50 is 256 - 50 = 206 = 0xce. Time is counted in
    // hundredths of a second: 1000 ms is 100 = 0x64, and 2550 ms is 255 = 0xff, the most one byte
    // holds. The guide rate is a fraction of 256, so 0.5 becomes 128 = 0x80.
    ExpectFrames({
        {"north 50% 1 s", GuidePulseCommand(VELNO_GUIDE_NORTH, 50, 1000),
         "P\x03\x11\x26\x32\x64\x00\x00"s},
        {"north 50% reversed", GuidePulseCommand(VELNO_GUIDE_NORTH, 50, 1000, true),
         "P\x03\x11\x26\xce\x64\x00\x00"s},
        {"east 50% 0.5 s", GuidePulseCommand(VELNO_GUIDE_EAST, 50, 500),
         "P\x03\x10\x26\xce\x32\x00\x00"s},
        {"west longest", GuidePulseCommand(VELNO_GUIDE_WEST, 100, 2550),
         "P\x03\x10\x26\x64\xff\x00\x00"s},
        {"rate query", velno::nexstar::GuideRateQuery(kPrimary), "P\x01\x10\x47\x00\x00\x00\x01"s},
        {"rate half", velno::nexstar::SetGuideRateCommand(kSecondary, 0.5),
         "P\x02\x11\x46\x80\x00\x00\x00"s},
    });
    EXPECT_EQ(velno::nexstar::ParseByteReply("\x80#"s), std::optional<std::uint8_t>(0x80));
    // Without the '#' the reply may be cut short, so its byte is not used; two bytes before the
    // '#' do not fit a one-byte answer either.
    EXPECT_EQ(velno::nexstar::ParseByteReply("\x80"s), std::nullopt);
    EXPECT_EQ(velno::nexstar::ParseByteReply("\x80\x01#"s), std::nullopt);
}

TEST(NexStarMotion, TimedGuidesRideOnTracking) {
    using velno::nexstar::kTrackingEqNorth;
    using velno::nexstar::kTrackingEqSouth;
    using velno::nexstar::kTrackingOff;
    using velno::nexstar::TimedGuideEnd;
    using velno::nexstar::TimedGuideStart;
    // On the primary axis the guide is added to the tracking motion: east gives 1 - 0.5 = 0.5
    // sidereal, west 1 + 0.5 = 1.5. Southern tracking runs the motor the other way, so 0x06 turns
    // into 0x07. Without tracking, east is 0 - 0.5, the same size but negative. The end must
    // restore tracking on the primary axis, while declination, or an untracked mount, gets a plain
    // stop.
    ExpectFrames({
        // Half sidereal is 7.52"/s, 30 quarters; 1.5 sidereal 90.
        {"east slows tracking", TimedGuideStart(VELNO_GUIDE_EAST, 0.5, kTrackingEqNorth),
         "P\x03\x10\x06\x00\x1e\x00\x00"s},
        {"west speeds it up", TimedGuideStart(VELNO_GUIDE_WEST, 0.5, kTrackingEqNorth),
         "P\x03\x10\x06\x00\x5a\x00\x00"s},
        {"south tracks negative", TimedGuideStart(VELNO_GUIDE_EAST, 0.5, kTrackingEqSouth),
         "P\x03\x10\x07\x00\x1e\x00\x00"s},
        {"untracked east", TimedGuideStart(VELNO_GUIDE_EAST, 0.5, kTrackingOff),
         "P\x03\x10\x07\x00\x1e\x00\x00"s},
        {"north", TimedGuideStart(VELNO_GUIDE_NORTH, 0.5, kTrackingEqNorth),
         "P\x03\x11\x06\x00\x1e\x00\x00"s},
        {"end resumes sidereal", TimedGuideEnd(kPrimary, kTrackingEqNorth, VELNO_TRACK_SIDEREAL),
         "P\x03\x10\x06\xff\xff\x00\x00"s},
        {"end resumes lunar south", TimedGuideEnd(kPrimary, kTrackingEqSouth, VELNO_TRACK_LUNAR),
         "P\x03\x10\x07\xff\xfd\x00\x00"s},
        {"end stops dec", TimedGuideEnd(kSecondary, kTrackingEqNorth, VELNO_TRACK_SIDEREAL),
         "P\x02\x11\x24\x00\x00\x00\x00"s},
        {"end stops untracked", TimedGuideEnd(kPrimary, kTrackingOff, VELNO_TRACK_SIDEREAL),
         "P\x02\x10\x24\x00\x00\x00\x00"s},
    });
}

TEST(NexStarMotion, TrackingRatesAndPierSide) {
    using velno::nexstar::TrackingRateCommand;
    // Tracking rates are sent as reserved values at the top of the two-byte range, 0xfffe for
    // solar and 0xfffd for lunar, and not as speeds. The flag for the south only changes the
    // direction byte from 0x06 to 0x07.
    ExpectFrames({
        {"solar", TrackingRateCommand(VELNO_TRACK_SOLAR, false), "P\x03\x10\x06\xff\xfe\x00\x00"s},
        {"lunar south", TrackingRateCommand(VELNO_TRACK_LUNAR, true),
         "P\x03\x10\x07\xff\xfd\x00\x00"s},
        {"king", TrackingRateCommand(VELNO_TRACK_KING, false), std::nullopt},
    });
    // The hand controller names the side the telescope looks at.
    EXPECT_EQ(velno::nexstar::ParsePierSide("E#"), std::optional(VELNO_PIER_WEST));
    EXPECT_EQ(velno::nexstar::ParsePierSide("W#"), std::optional(VELNO_PIER_EAST));
    // The second argument swaps the sides, for firmware that names them the wrong way round.
    EXPECT_EQ(velno::nexstar::ParsePierSide("E#", true), std::optional(VELNO_PIER_EAST));
    EXPECT_EQ(velno::nexstar::ParsePierSide("X#"), std::nullopt);
    EXPECT_EQ(velno::nexstar::ParsePierSide("E"), std::nullopt);
}

TEST(RateLists, RefuseWhatDoesNotFit) {
    // Room for two ranges of two doubles each; the capacity passed below counts ranges, not
    // doubles.
    double ranges[4] = {};
    int count = -1;
    // Three ranges do not fit into two places. The call fails as a whole and leaves count at its
    // old -1, so a caller never sees a shortened list.
    EXPECT_FALSE(velno::drivers::WriteRateRanges({{1, 1}, {2, 2}, {3, 3}}, ranges, 2, &count));
    EXPECT_EQ(count, -1);
    ASSERT_TRUE(velno::drivers::WriteRateRanges({{1, 1}, {2, 3}}, ranges, 2, &count));
    EXPECT_EQ(count, 2);
    // Ranges lie flat as minimum, maximum, minimum, maximum, so index 3 is the second range's
    // maximum.
    EXPECT_EQ(ranges[3], 3.0);
}

}  // namespace
