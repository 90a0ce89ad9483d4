// lx200.drv against a mount whose replies come in order but seconds late:
// past the time-out and past the quiet spell the driver waits for after it.
// A setter must never take another command's reply for its own answer, and
// a read must never report another command's value. The mount refuses the
// last setter of each operation, so a success is always a wrong one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "driver_session.h"

namespace velno::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// How the mount answers the commands that start with `letters`.
struct Rule {
    std::string letters;
    std::string reply;
    int delayMs;  // after the command arrived, once the mount runs late
};

/// Answers each command ":...#" by the first rule whose letters begin it,
/// never before the replies to earlier commands: a mount answers in order.
/// Commands without a rule (":U#", ":Q#") go unanswered.
class LateMount {
  public:
    LateMount(FakeTelescope& scope, std::vector<Rule> rules)
        : scope_(scope), rules_(std::move(rules)), thread_([this] { Run(); }) {}
    ~LateMount() {
        stop_ = true;
        thread_.join();
    }
    LateMount(const LateMount&) = delete;
    LateMount& operator=(const LateMount&) = delete;

    /// From now on, each reply waits for its rule's delay.
    void RunLate() { late_ = true; }

  private:
    struct Due {
        Clock::time_point when;
        std::string reply;
    };

    void Run() {
        std::size_t parsed = 0;
        std::deque<Due> queue;
        Clock::time_point lastDue = Clock::now();
        while (!stop_) {
            const std::string received = scope_.Received();
            for (;;) {
                const std::size_t start = received.find(':', parsed);
                const std::size_t end = received.find('#', start);
                if (start == std::string::npos || end == std::string::npos) {
                    break;
                }
                parsed = end + 1;
                const std::string command = received.substr(start + 1, end - start - 1);
                for (const Rule& rule : rules_) {
                    if (command.rfind(rule.letters, 0) == 0) {
                        const auto wanted = Clock::now() + milliseconds(late_ ? rule.delayMs : 0);
                        lastDue = std::max(wanted, lastDue);
                        queue.push_back({lastDue, rule.reply});
                        break;
                    }
                }
            }
            while (!queue.empty() && queue.front().when <= Clock::now()) {
                scope_.Send(queue.front().reply);
                queue.pop_front();
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
    }

    FakeTelescope& scope_;
    const std::vector<Rule> rules_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> late_{false};
    std::thread thread_;
};

struct Expected {
    Operation operation;
    int answer;
    double first = 0.0;  // for a read answered 1, degrees
    double second = 0.0;
};

struct LateCase {
    const char* name;
    std::vector<Rule> rules;
    std::vector<Expected> calls;  // in order, once the mount runs late
};

// Two time-outs for the way back in step, three for three setters, and room.
constexpr int kGuardSeconds = 6 * kSessionTimeoutMs / 1000;

// What every case's mount answers at once: the connection check.
const std::vector<Rule> kConnection = {{"GR", "12:30:00#", 0}, {"Gc", "24#", 0}};
// RA 12:30:00 begins with '1', as a setter's "yes" does.
const Rule kLateRightAscension = {"GR", "12:30:00#", 6500};

class Lx200LateMount : public DriverSessionTest, public testing::WithParamInterface<LateCase> {};

TEST_P(Lx200LateMount, NoReplyAnswersALaterCommand) {
    const LateCase& c = GetParam();
    UseDriver("lx200.drv");
    std::vector<Rule> rules = c.rules;
    rules.insert(rules.end(), kConnection.begin(), kConnection.end());
    rules.push_back({"GA", "+45*00:00#", 0});
    LateMount mount(scope, rules);
    ASSERT_EQ(Open(), 1);
    mount.RunLate();
    const Site site = {52.5 * kDegree, 13.4 * kDegree, 120};
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        const Expected& call = c.calls[i];
        SCOPED_TRACE("call " + std::to_string(i));
        double first = -999.0;
        double second = -999.0;
        const int answer = WithinSeconds(
            kGuardSeconds, [&] { return Perform(call.operation, site, first, second); });
        ASSERT_EQ(answer, call.answer)
            << "read " << first / kDegree << ", " << second / kDegree << " degrees";
        if (call.answer == 1 &&
            (call.operation == Operation::ReadRaDec || call.operation == Operation::ReadAltAz)) {
            EXPECT_NEAR(first, call.first * kDegree, kArcsecond);
            EXPECT_NEAR(second, call.second * kDegree, kArcsecond);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lx200LateMount,
    testing::Values(
        // The late RA's '1' would answer ":SG", ":SG"'s the ":SL", and
        // ":SL"'s the ":SC" that the mount refuses.
        LateCase{"ClockIsNotSetOnOtherCommandsReplies",
                 {kLateRightAscension, {"SG", "1", 1000}, {"SL", "1", 1000}, {"SC", "0", 2000}},
                 {{Operation::ReadRaDec, 0}, {Operation::SetTime, 0}}},
        LateCase{"SiteIsNotSetOnOtherCommandsReplies",
                 {kLateRightAscension, {"Sg", "1", 1000}, {"St", "0", 2000}},
                 {{Operation::ReadRaDec, 0}, {Operation::SetSite, 0}}},
        // The late declination would be taken as the altitude.
        LateCase{"DeclinationIsNotTheAltitude",
                 {{"GD", "+10*00:00#", 6500}, {"GZ", "180*00:00#", 0}},
                 {{Operation::ReadRaDec, 0}, {Operation::ReadAltAz, 1, 45.0, 180.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::test
