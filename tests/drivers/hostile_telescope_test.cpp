// Both serial drivers against telescopes that misbehave: replies that come
// just after the time-out, garbage, floods, partial replies and hang-ups.
// Whatever the line does, a read is either right or reported as failed, and
// no call waits much past the time-outs it is allowed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "driver_session.h"

namespace velno::test {
namespace {
using namespace std::string_literals;

/// What the host does, in order, once the session is open.
enum class Act { ReadRaDec, ReadAltAz, StartFlood, StopFlood };

struct Call {
    Act act;
    int expected = 0;    // the read's answer
    double first = 0.0;  // when it is 1, the values in degrees
    double second = 0.0;
};

Call Fails(Act act) {
    return {act, 0};
}
Call Reads(Act act, double first, double second) {
    return {act, 1, first, second};
}

struct HostileCase {
    const char* name;
    const char* driver;
    std::vector<Step> connect;
    std::vector<Step> script;
    std::vector<Call> calls;
};

// A read may drain the line for up to one time-out and then wait for two
// replies: a guard of four time-outs catches a hang, not a slow answer.
constexpr int kGuardSeconds = 4 * kSessionTimeoutMs / 1000;

/// Answers `reply` only after the driver's next command has gone out: later
/// than the spell of quiet the driver waits for after a time-out.
Step VeryLate(std::string expect, std::string reply) {
    return Step{std::move(expect), std::move(reply), false, kSessionTimeoutMs + 1500};
}

// Bytes that never end a reply in either protocol.
const std::string kFloodChunk(64, 'U');
// 64 bytes every 20 ms is over three times what a 9600-baud line carries,
// with gaps far shorter than any quiet spell the drivers wait for. A faster
// flood tests nothing more and only piles bytes up in the terminal's buffer
// when the reader runs slowed down (under ThreadSanitizer on a busy machine),
// so that the line is still draining long after the flood has stopped.
constexpr auto kFloodPause = std::chrono::milliseconds(20);

class HostileTelescope : public DriverSessionTest, public testing::WithParamInterface<HostileCase> {
  protected:
    void TearDown() override {
        StopFlood();
        DriverSessionTest::TearDown();
    }
    void StartFlood() {
        flooding_ = true;
        // The flood begins once the next read has put its command on the
        // line, so that read always meets the flood while it waits for its
        // reply (the scripts take that command up in silence), never before
        // it has sent anything.
        const std::size_t sentBefore = scope.Received().size();
        flood_ = std::thread([this, sentBefore] {
            if (!scope.WaitForReceived(sentBefore + 1)) {
                return;
            }
            while (flooding_ && scope.Send(kFloodChunk)) {
                std::this_thread::sleep_for(kFloodPause);
            }
        });
    }
    void StopFlood() {
        flooding_ = false;
        if (flood_.joinable()) {
            flood_.join();
        }
    }

  private:
    std::atomic<bool> flooding_{false};
    std::thread flood_;
};

TEST_P(HostileTelescope, ReportsNothingWrongAsSuccessAndNeverHangs) {
    const HostileCase& c = GetParam();
    UseDriver(c.driver);
    Script(c.connect);
    Script(c.script);
    ASSERT_EQ(Open(), 1);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        const Call& call = c.calls[i];
        SCOPED_TRACE("call " + std::to_string(i));
        if (call.act == Act::StartFlood) {
            StartFlood();
            continue;
        }
        if (call.act == Act::StopFlood) {
            StopFlood();
            continue;
        }
        double first = -999.0;
        double second = -999.0;
        const int answer = WithinSeconds(kGuardSeconds, [&] {
            return call.act == Act::ReadRaDec ? telescope.GetRADec(first, second)
                                              : telescope.GetAltAz(first, second);
        });
        ASSERT_EQ(answer, call.expected)
            << "read " << first / kDegree << ", " << second / kDegree << " degrees";
        if (call.expected == 1) {
            EXPECT_NEAR(first, call.first * kDegree, kArcsecond);
            EXPECT_NEAR(second, call.second * kDegree, kArcsecond);
        }
    }
}

// ---- lx200.drv ---------------------------------------------------------------

const std::vector<Step> kLx200Connect = {
    {":GR#", "02:30:00#"}, kLx200ClockFormat, {":GA#", "+45*00:00#"}};
const std::vector<Step> kLx200RaDec = {{":GR#", "06:00:00#"}, {":GD#", "-20*00:00#"}};
const std::vector<Step> kLx200AltAz = {{":GA#", "+45*00:00#"}, {":GZ#", "180*00:00#"}};
const Call kLx200RaDecRead = Reads(Act::ReadRaDec, 90.0, -20.0);
const Call kLx200AltAzRead = Reads(Act::ReadAltAz, 45.0, 180.0);

// ---- nexstar.drv -------------------------------------------------------------

const std::vector<Step> kNexStarConnect = {{"Kx", "x#"}, {"V", "\x04\x15#"s}};
// After a failed exchange the driver waits for a quiet line, then for the
// echo of a fresh byte: a, b, c, ... in turn.
const Step kEchoA = {"Ka", "a#"};
const Step kEchoB = {"Kb", "b#"};
const Step kNexStarRaDec = {"e", "1AAAAA00,202D8200#"};
const Step kNexStarAltAz = {"z", "57A4FA00,15B05B00#"};
const Call kNexStarRaDecRead = Reads(Act::ReadRaDec, 37.499985694885254, 45.24998188018799);
const Call kNexStarAltAzRead = Reads(Act::ReadAltAz, 30.499999523162842, 123.24999332427979);

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTelescope,
    testing::Values(
        // The late RA reply must not become the altitude, nor the late
        // altitude the next altitude (and the one after it the azimuth).
        // After each, the probe ":Gc#" brings the mount back in step.
        HostileCase{"Lx200LateRightAscensionIsNotTheAltitude",
                    "lx200.drv",
                    kLx200Connect,
                    Then({Late(":GR#", "05:35:17#"), kLx200ClockFormat}, kLx200AltAz),
                    {Fails(Act::ReadRaDec), kLx200AltAzRead}},
        // Later than the quiet spell: the probe's answer comes behind it.
        HostileCase{"Lx200VeryLateRightAscensionIsNotTheAltitude",
                    "lx200.drv",
                    kLx200Connect,
                    Then({VeryLate(":GR#", "05:35:17#"), kLx200ClockFormat}, kLx200AltAz),
                    {Fails(Act::ReadRaDec), kLx200AltAzRead}},
        HostileCase{"Lx200LateAltitudeIsNotTheNextAltitude",
                    "lx200.drv",
                    kLx200Connect,
                    Then({Late(":GA#", "+05*00:00#"), kLx200ClockFormat}, kLx200AltAz),
                    {Fails(Act::ReadAltAz), kLx200AltAzRead}},
        HostileCase{"Lx200LateDeclinationIsNotTheNextRead",
                    "lx200.drv",
                    kLx200Connect,
                    Then({{":GR#", "02:30:00#"}, Late(":GD#", "+10*00:00#"), kLx200ClockFormat},
                         kLx200RaDec),
                    {Fails(Act::ReadRaDec), kLx200RaDecRead}},
        HostileCase{"Lx200GarbageIsAFailure",
                    "lx200.drv",
                    kLx200Connect,
                    Then({{":GR#", "\x7f\x01garbage\xff#"s}, kLx200ClockFormat}, kLx200RaDec),
                    {Fails(Act::ReadRaDec), kLx200RaDecRead}},
        HostileCase{"Lx200PartialReplyIsAFailure",
                    "lx200.drv",
                    kLx200Connect,
                    Then({{":GR#", "05:3"}, kLx200ClockFormat}, kLx200RaDec),
                    {Fails(Act::ReadRaDec), kLx200RaDecRead}},
        HostileCase{"Lx200FloodIsAFailureUntilItStops",
                    "lx200.drv",
                    kLx200Connect,
                    Then({Silent(":GR#"), kLx200ClockFormat}, kLx200RaDec),
                    {{Act::StartFlood},
                     Fails(Act::ReadRaDec),
                     Fails(Act::ReadRaDec),
                     {Act::StopFlood},
                     kLx200RaDecRead}},
        HostileCase{"Lx200HangUpFailsEveryRead",
                    "lx200.drv",
                    kLx200Connect,
                    {{":GR#", "06:00:00#"}, {":GD#", "-20*00:"}, HangUp("")},
                    {Fails(Act::ReadRaDec), Fails(Act::ReadAltAz), Fails(Act::ReadRaDec)}},

        // "e" and "z" answer in the same shape: only a quiet line tells a
        // late one from the next.
        HostileCase{"NexStarLateRaDecIsNotTheAltAz",
                    "nexstar.drv",
                    kNexStarConnect,
                    {Late("e", "3AAAAA00,F7388D00#"), kEchoA, kNexStarAltAz},
                    {Fails(Act::ReadRaDec), kNexStarAltAzRead}},
        // Later still: the echo comes back behind the late reply.
        HostileCase{"NexStarVeryLateRaDecIsNotTheAltAz",
                    "nexstar.drv",
                    kNexStarConnect,
                    {VeryLate("e", "3AAAAA00,F7388D00#"), kEchoA, kEchoB, kNexStarAltAz},
                    {Fails(Act::ReadRaDec), Fails(Act::ReadAltAz), kNexStarAltAzRead}},
        HostileCase{"NexStarLateAltAzIsNotTheNextAltAz",
                    "nexstar.drv",
                    kNexStarConnect,
                    {Late("z", "00000000,00000000#"), kEchoA, kNexStarAltAz},
                    {Fails(Act::ReadAltAz), kNexStarAltAzRead}},
        HostileCase{"NexStarGarbageIsAFailure",
                    "nexstar.drv",
                    kNexStarConnect,
                    {{"e", "ZZZZZZZZ,ZZZZZZZZ#"}, kEchoA, kNexStarRaDec},
                    {Fails(Act::ReadRaDec), kNexStarRaDecRead}},
        HostileCase{"NexStarReplyWithoutHashIsAFailure",
                    "nexstar.drv",
                    kNexStarConnect,
                    {{"e", "1AAAAA00,202D82000"}, kEchoA, kNexStarRaDec},
                    {Fails(Act::ReadRaDec), kNexStarRaDecRead}},
        HostileCase{"NexStarPartialReplyIsAFailure",
                    "nexstar.drv",
                    kNexStarConnect,
                    {{"e", "1AAAAA00,202D"}, kEchoA, kNexStarRaDec},
                    {Fails(Act::ReadRaDec), kNexStarRaDecRead}},
        HostileCase{"NexStarFloodIsAFailureUntilItStops",
                    "nexstar.drv",
                    kNexStarConnect,
                    {Silent("e"), kEchoA, kNexStarRaDec},
                    {{Act::StartFlood},
                     Fails(Act::ReadRaDec),
                     Fails(Act::ReadRaDec),
                     {Act::StopFlood},
                     kNexStarRaDecRead}},
        HostileCase{"NexStarHangUpFailsEveryRead",
                    "nexstar.drv",
                    kNexStarConnect,
                    {{"e", "1AAAAA00,2"}, HangUp("")},
                    {Fails(Act::ReadRaDec), Fails(Act::ReadAltAz), Fails(Act::ReadRaDec)}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::test
