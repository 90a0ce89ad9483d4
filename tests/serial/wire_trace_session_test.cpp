// The wire trace through libvelno.so: the profile's "Trace" entry turns it
// on for a session on a pseudo-terminal with the scripted fake telescope on
// the far side, and the file is read back after the session has closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_telescope.h"
#include "test_host.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Descriptors of this process open on `path`.
int OpenDescriptorsOn(const fs::path& path) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == path) {
            ++count;
        }
    }
    return count;
}

// What a trace line says: direction, text field and hex field.
struct TracedLine {
    double ms;
    char direction;
    std::string text;
    std::string hex;
};

std::vector<TracedLine> DataLines(const std::string& trace) {
    static const std::regex kLine(
        R"re(^ *([0-9]+\.[0-9]{3}) ([<>]) "(.*)" \|((?: [0-9a-f]{2})*)$)re");
    std::vector<TracedLine> lines;
    for (const std::string& line : Lines(trace)) {
        std::smatch m;
        if (std::regex_match(line, m, kLine)) {
            lines.push_back({std::stod(m[1]), m[2].str()[0], m[3], m[4]});
        }
    }
    return lines;
}

class WireTraceSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.InstallDriver("fixture");
        host.profile[{"Telescope", "Driver"}] = "fixture.drv";
        host.profile[{"Telescope", "Port"}] = "7";
        host.profile[{"Ports", "COM7"}] = fake.SlavePath();
    }
    void TearDown() override { telescope.CloseCommSession(); }
    void TraceTo(const fs::path& path) { host.profile[{"Telescope", "Trace"}] = path.string(); }
    void Open() {
        telescope.LoadDefaults();
        ASSERT_EQ(telescope.OpenCommSession(), 1);
    }
    // An exchange the fake telescope answers in full.
    void Exchange(const std::string& command, const std::string& answer) {
        fake.Answer(command, answer);
        std::vector<char> reply(answer.size() + 1);
        ASSERT_EQ(
            VelnoExecuteCommand(command.c_str(), static_cast<int>(answer.size()), reply.data()), 1);
        ASSERT_TRUE(fake.WaitForScriptDone());
    }
    // One exchange in a session run with `folder` as the working folder, where
    // the library would write a trace given by a relative name.
    void SessionInFolder() {
        const fs::path before = fs::current_path();
        fs::current_path(folder.path());
        Open();
        Exchange(":GR#", "12:34:56#");
        telescope.CloseCommSession();
        fs::current_path(before);
    }

    TempDir folder;
    FakeTelescope fake;
    TestHost host;
    CTelescope telescope;
};

// A failure that ends the opening is noted, with its reason, in the trace the
// user asked for: what the user saw is in the file sent along with a report.
TEST_F(WireTraceSessionTest, PortThatDoesNotOpenIsNotedWithItsReason) {
    const fs::path trace = folder.path() / "trace.txt";
    TraceTo(trace);
    host.profile[{"Ports", "COM7"}] = "/nonexistent/tty";
    telescope.LoadDefaults();
    ASSERT_EQ(telescope.OpenCommSession(), 0);
    const std::vector<std::string> lines = Lines(FileText(trace));
    ASSERT_EQ(lines.size(), 2u) << FileText(trace);
    EXPECT_EQ(lines[0].rfind("# wire trace of COM7", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "# Unable to open COM7: /nonexistent/tty: No such file or directory");
}

TEST_F(WireTraceSessionTest, DriverThatDoesNotLoadIsNotedWithItsReason) {
    const fs::path trace = folder.path() / "trace.txt";
    TraceTo(trace);
    host.profile[{"Telescope", "Driver"}] = "absent.drv";
    telescope.LoadDefaults();
    ASSERT_EQ(telescope.OpenCommSession(), 0);
    const std::string path = (host.DriverFolder() / "absent.drv").string();
    const std::vector<std::string> lines = Lines(FileText(trace));
    ASSERT_EQ(lines.size(), 2u) << FileText(trace);
    EXPECT_EQ(lines[0].rfind("# wire trace of driver " + path, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("# Unable to load the telescope driver: " + path + ": ", 0), 0u)
        << lines[1];
    EXPECT_NE(lines[1].find("No such file or directory"), std::string::npos) << lines[1];
}

TEST_F(WireTraceSessionTest, RecordsEachSendAndWhatCameBackInOrder) {
    const fs::path trace = folder.path() / "trace.txt";
    TraceTo(trace);
    Open();
    Exchange(":GR#", "12:34:56#");
    Exchange(":GD#", "+45*00:00#");
    ASSERT_EQ(VelnoSendBinaryData("\0\r\n\"\\\xff", 6), 1);
    ASSERT_TRUE(fake.WaitForReceived(8 + 6));
    telescope.CloseCommSession();

    const std::string text = FileText(trace);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("# wire trace of COM7 (" + fake.SlavePath() + ")", 0), 0u) << text;
    const std::vector<TracedLine> data = DataLines(text);
    EXPECT_EQ(data.size() + 1, lines.size()) << "every other line is a data line:\n" << text;

    // Sends are one line each; a reply may come in more than one chunk, so
    // the received lines are joined between the sends.
    std::vector<std::string> conversation;
    double last = 0.0;
    for (const TracedLine& line : data) {
        EXPECT_GE(line.ms, last) << "times go back:\n" << text;
        last = line.ms;
        if (line.direction == '>' || conversation.empty() || conversation.back()[0] == '>') {
            conversation.push_back(std::string(1, line.direction) + line.text + "|" + line.hex);
            continue;
        }
        std::string& run = conversation.back();
        const size_t bar = run.find('|');
        run = run.substr(0, bar) + line.text + run.substr(bar) + line.hex;
    }
    const std::vector<std::string> expected = {
        ">:GR#| 3a 47 52 23",
        "<12:34:56#| 31 32 3a 33 34 3a 35 36 23",
        ">:GD#| 3a 47 44 23",
        "<+45*00:00#| 2b 34 35 2a 30 30 3a 30 30 23",
        R"(>\x00\r\n\"\\\xff| 00 0d 0a 22 5c ff)",
    };
    EXPECT_EQ(conversation, expected) << text;
    EXPECT_EQ(OpenDescriptorsOn(trace), 0) << "the trace stays open after the port closed";
}

// The reader records while the host's thread sends: every byte of both
// directions is in the file, each send on its own line.
TEST_F(WireTraceSessionTest, SendsAndReceivesAtOnceLoseNothing) {
    const fs::path trace = folder.path() / "trace.txt";
    TraceTo(trace);
    Open();
    constexpr int kSends = 200;
    constexpr int kBursts = 100;
    std::thread chatter([this] {
        for (int i = 0; i < kBursts; ++i) {
            fake.Send(std::string(10, static_cast<char>('a' + i % 26)));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < kSends; ++i) {
        ASSERT_EQ(VelnoSendData(":GR#"), 1);
    }
    chatter.join();
    ASSERT_TRUE(fake.WaitForReceived(4 * kSends));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int received = 0;
    while (received < 10 * kBursts && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        received = 0;
        for (const TracedLine& line : DataLines(FileText(trace))) {
            received += line.direction == '<' ? static_cast<int>(line.hex.size() / 3) : 0;
        }
    }
    telescope.CloseCommSession();
    int sends = 0;
    for (const TracedLine& line : DataLines(FileText(trace))) {
        if (line.direction == '>') {
            EXPECT_EQ(line.text, ":GR#");
            ++sends;
        }
    }
    EXPECT_EQ(sends, kSends);
    EXPECT_EQ(received, 10 * kBursts);
}

TEST_F(WireTraceSessionTest, OffByDefaultNothingIsWritten) {
    SessionInFolder();
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_EQ(host.messages.size(), 1u);  // "under control" alone, nothing about a trace
}

TEST_F(WireTraceSessionTest, EmptyEntryMeansNoTrace) {
    host.profile[{"Telescope", "Trace"}] = "";
    SessionInFolder();
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A link planted at the trace's name is neither followed nor replaced: the
// file it points at keeps its content, the user is told, and the session
// goes on without a trace.
TEST_F(WireTraceSessionTest, LinkAtThePathIsNotFollowed) {
    const fs::path target = folder.path() / "precious";
    std::ofstream(target) << "keep me\n";
    const fs::path trace = folder.path() / "trace.txt";
    fs::create_symlink(target, trace);
    TraceTo(trace);
    Open();
    Exchange(":GR#", "12:34:56#");
    telescope.CloseCommSession();
    EXPECT_EQ(FileText(target), "keep me\n");
    EXPECT_TRUE(fs::is_symlink(trace));
    EXPECT_FALSE(fs::exists(folder.path() / "trace.txt.1"));
    ASSERT_EQ(host.messages.size(), 2u);  // the trace's, then "under control"
    EXPECT_NE(host.messages[0].text.find("wire trace at " + trace.string()), std::string::npos)
        << host.messages[0].text;
}

// A trace asked for in a folder that is not there: the user is told that,
// and the session goes on without a trace.
TEST_F(WireTraceSessionTest, MissingFolderIsNamedInTheMessage) {
    const fs::path absent = folder.path() / "no-such-folder";
    TraceTo(absent / "trace.txt");
    Open();
    Exchange(":GR#", "12:34:56#");
    telescope.CloseCommSession();
    EXPECT_FALSE(fs::exists(absent));
    ASSERT_EQ(host.messages.size(), 2u);  // the trace's, then "under control"
    EXPECT_NE(host.messages[0].text.find("the folder " + absent.string() + " does not exist"),
              std::string::npos)
        << host.messages[0].text;
}

// Each session starts its own file; the one before is kept as ".1".
TEST_F(WireTraceSessionTest, NextSessionKeepsThePreviousTrace) {
    const fs::path trace = folder.path() / "trace.txt";
    TraceTo(trace);
    Open();
    Exchange(":GR#", "12:34:56#");
    telescope.CloseCommSession();
    Open();
    Exchange(":GD#", "+45*00:00#");
    telescope.CloseCommSession();
    EXPECT_NE(FileText(folder.path() / "trace.txt.1").find("\":GR#\""), std::string::npos);
    const std::string latest = FileText(trace);
    EXPECT_NE(latest.find("\":GD#\""), std::string::npos);
    EXPECT_EQ(latest.find("\":GR#\""), std::string::npos);
    struct stat status {};
    ASSERT_EQ(stat(trace.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace velno::test
