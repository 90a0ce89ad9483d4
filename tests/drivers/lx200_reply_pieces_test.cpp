// lx200.drv reads an angle reply in as few pieces as its forms allow: it
// waits for a count of bytes, then for what the bytes after the minutes say
// is still due. Whatever pieces the line cuts a reply into, every form is
// read whole and at once (a wait for more than the reply holds would last
// until the time-out), and a byte after the reply still costs the read.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "driver_session.h"

namespace velno::test {
namespace {

// Long enough for the driver to have taken the first piece and to wait for
// the rest; far below the session's time-out.
constexpr int kGapMs = 15;

/// One read and the replies to its two questions.
struct PositionReplies {
    const char* name;
    Operation operation;  // ReadRaDec (":GR#", ":GD#") or ReadAltAz (":GA#", ":GZ#")
    std::string first;
    std::string second;
    int expected;  // the read's answer
    double firstRadians;
    double secondRadians;
};

/// A row of PositionReplies with both replies cut after `cut` bytes (a
/// reply no longer than that goes whole), the rest following kGapMs later.
struct PiecesCase {
    PositionReplies replies;
    std::size_t cut;
};

void PrintTo(const PiecesCase& c, std::ostream* out) {
    *out << c.replies.name << " cut after " << c.cut;
}

std::vector<Step> InTwoPieces(const std::string& question, const std::string& reply,
                              std::size_t cut) {
    if (cut >= reply.size()) {
        return {{question, reply}};
    }
    return {{question, reply.substr(0, cut)}, {"", reply.substr(cut), false, kGapMs}};
}

const std::vector<Step> kConnect = {
    {":GR#", "02:30:00#"}, kLx200ClockFormat, {":GA#", "+45*00:00#"}};

class Lx200ReplyPieces : public DriverSessionTest,
                         public testing::WithParamInterface<PiecesCase> {};

TEST_P(Lx200ReplyPieces, AreReadWholeAtOnce) {
    const PositionReplies& r = GetParam().replies;
    const bool raDec = r.operation == Operation::ReadRaDec;
    UseDriver("lx200.drv");
    Script(kConnect);
    Script(InTwoPieces(raDec ? ":GR#" : ":GA#", r.first, GetParam().cut));
    Script(InTwoPieces(raDec ? ":GD#" : ":GZ#", r.second, GetParam().cut));
    ASSERT_EQ(Open(), 1);
    double first = 0.0;
    double second = 0.0;
    // A hang guard well inside the session's 5 s time-out: a wait for bytes
    // the reply does not hold ends only with it.
    const int answer = WithinSeconds(4, [&] {
        return r.operation == Operation::ReadRaDec ? telescope.GetRADec(first, second)
                                                   : telescope.GetAltAz(first, second);
    });
    EXPECT_EQ(answer, r.expected);
    if (r.expected == 1) {
        EXPECT_NEAR(first, r.firstRadians, kArcsecond / 10);
        EXPECT_NEAR(second, r.secondRadians, kArcsecond / 10);
    }
}

constexpr double kHours = 15 * kDegree;
constexpr double kMinutes = kDegree / 60;

const PositionReplies kReplies[] = {
    {"High", Operation::ReadRaDec, "05:30:00#", "-12*20:44#", 1, 5.5 * kHours,
     -(12 * kDegree + 20 * kMinutes + 44 * kArcsecond)},
    {"Low", Operation::ReadRaDec, "05:30.5#", "-00*30#", 1, (5.5 + 0.5 / 60) * kHours,
     -30 * kMinutes},
    {"Ultra", Operation::ReadRaDec, "12:00:36.00#", "+45*15:00.5#", 1, 12.01 * kHours,
     45.25 * kDegree + 0.5 * kArcsecond},
    {"LowHundredths", Operation::ReadRaDec, "05:30.55#", "+45*15#", 1, (5.5 + 0.55 / 60) * kHours,
     45.25 * kDegree},
    {"HandboxDegreeByte", Operation::ReadRaDec, "23:59:59#",
     "+45\xdf"
     "15'00#",
     1, (23 + 59.0 / 60 + 59.0 / 3600) * kHours, 45.25 * kDegree},
    {"AltAzHigh", Operation::ReadAltAz, "-05*15:36#", "123*45:00#", 1, -5.26 * kDegree,
     123.75 * kDegree},
    {"AltAzLow", Operation::ReadAltAz,
     "+45\xdf"
     "15#",
     "359\xdf"
     "30#",
     1, 45.25 * kDegree, 359.5 * kDegree},
    // A byte after a reply is the start of another one: the line is out of
    // step, and the read fails rather than take a late reply later on.
    {"ByteAfterRightAscension", Operation::ReadRaDec, "05:30:00#1", "-12*20:44#", 0, 0, 0},
    {"ByteAfterLowDeclination", Operation::ReadRaDec, "05:30.5#", "-00*30#0", 0, 0, 0},
    // A late setter's answer in front: read through its '#' and refused.
    {"LateAnswerInFront", Operation::ReadRaDec, "105:30:00#", "-12*20:44#", 0, 0, 0},
};

std::vector<PiecesCase> EveryCut() {
    std::vector<PiecesCase> cases;
    for (const PositionReplies& replies : kReplies) {
        // A byte after a reply fails the read only when it comes with the
        // reply's '#': one that comes later is another exchange's business.
        const std::size_t last = replies.expected == 1
                                     ? std::max(replies.first.size(), replies.second.size()) - 1
                                     : std::min(replies.first.size(), replies.second.size()) - 2;
        for (std::size_t cut = 1; cut <= last; ++cut) {
            cases.push_back({replies, cut});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Lx200ReplyPieces, testing::ValuesIn(EveryCut()),
                         [](const testing::TestParamInfo<PiecesCase>& info) {
                             return std::string(info.param.replies.name) + "CutAfter" +
                                    std::to_string(info.param.cut);
                         });

}  // namespace
}  // namespace velno::test
