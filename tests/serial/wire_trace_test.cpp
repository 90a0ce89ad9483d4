// The wire trace's pieces: the line format, the size limit, and what the
// trace file does with whatever already sits at its name.
#include "serial/wire_trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "link_test_clocks.h"
#include "platform/trace_file.h"
#include "serial/serial_link.h"

namespace velno::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::milliseconds;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "velno-trace-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

struct LineCase {
    const char* name;
    char direction;
    std::chrono::nanoseconds elapsed;
    std::string bytes;
    std::string line;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class TraceLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TraceLineTest, ShowsTimeDirectionTextAndHex) {
    const LineCase& c = GetParam();
    EXPECT_EQ(TraceLine(c.direction, c.elapsed, c.bytes.data(), static_cast<int>(c.bytes.size())),
              c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TraceLineTest,
    ::testing::Values(LineCase{"LX200Command", '>', microseconds(12345), ":GR#",
                               "    12.345 > \":GR#\" | 3a 47 52 23\n"},
                      LineCase{"ReplyAtZero", '<', microseconds(0), "12:34#",
                               "     0.000 < \"12:34#\" | 31 32 3a 33 34 23\n"},
                      LineCase{"ControlBytesEscaped", '<', milliseconds(2),
                               std::string("\r\n\t\0\x7f", 5),
                               "     2.000 < \"\\r\\n\\t\\x00\\x7f\" | 0d 0a 09 00 7f\n"},
                      LineCase{"QuoteAndBackslashEscaped", '>', milliseconds(3), "\"\\",
                               "     3.000 > \"\\\"\\\\\" | 22 5c\n"},
                      LineCase{"HighBytesInHex", '<', milliseconds(4), "\x80\xff",
                               "     4.000 < \"\\x80\\xff\" | 80 ff\n"},
                      LineCase{"NothingSent", '>', milliseconds(5), "", "     5.000 > \"\" |\n"},
                      LineCase{"LongSessionWidensTheTime", '>', std::chrono::hours(30), "P",
                               "108000000.000 > \"P\" | 50\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireTraceTest, StopsAtTheLimitWithACutLine) {
    ScratchFolder folder;
    const fs::path path = folder.path() / "trace";
    StepClock clock;
    constexpr size_t kLimit = 1000;
    {
        WireTrace trace(platform::TraceFile::Create(path), clock, "COM1", kLimit);
        for (int i = 0; i < 200; ++i) {
            trace.Sent(":GR#", 4);
            trace.Received("12:34:56#", 9);
        }
    }
    const std::string text = FileText(path);
    EXPECT_LE(text.size(), kLimit);
    EXPECT_GT(text.size(), kLimit / 2);
    const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    EXPECT_EQ(text.compare(lastLine, 13, "# trace cut: "), 0) << text;
    EXPECT_NE(text.find("1000 bytes"), std::string::npos);
}

TEST(WireTraceTest, TimesCountFromTheStart) {
    ScratchFolder folder;
    const fs::path path = folder.path() / "trace";
    StepClock clock;
    {
        WireTrace trace(platform::TraceFile::Create(path), clock, "COM1");
        clock.now += milliseconds(250);
        trace.Sent("A", 1);
    }
    EXPECT_NE(FileText(path).find("\n   250.000 > \"A\" | 41\n"), std::string::npos);
}

// What is at the trace's name before the session: a table of cases.
enum class Before {
    Nothing,
    RegularFile,
    LinkToFile,
    DanglingLink,
    Folder,
    Fifo,
    NoFolder,        // the trace's folder does not exist
    ReadOnlyFolder,  // the trace's folder may not be written
    FileAsFolder,    // a plain file stands where its folder should be
};
struct PathCase {
    const char* name;
    Before before;
    bool created;
    const char* problem = "";  // found in the reason when nothing was created
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class TraceFilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(TraceFilePathTest, CreatesOnlyWhereNothingIsPlanted) {
    const PathCase& c = GetParam();
    ScratchFolder folder;
    fs::path path = folder.path() / "trace";
    const fs::path target = folder.path() / "target";
    switch (c.before) {
        case Before::Nothing:
            break;
        case Before::RegularFile:
            std::ofstream(path) << "earlier session\n";
            break;
        case Before::LinkToFile:
            std::ofstream(target) << "keep me\n";
            fs::create_symlink(target, path);
            break;
        case Before::DanglingLink:
            fs::create_symlink(target, path);
            break;
        case Before::Folder:
            fs::create_directory(path);
            break;
        case Before::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Before::NoFolder:
            path = folder.path() / "absent" / "trace";
            break;
        case Before::ReadOnlyFolder:
            if (geteuid() == 0) {
                GTEST_SKIP() << "permissions do not bind the superuser";
            }
            fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
            break;
        case Before::FileAsFolder:
            std::ofstream(target) << "a file\n";
            path = target / "trace";
            break;
    }
    std::string problem;
    auto file = platform::TraceFile::Create(path.string(), &problem);
    fs::permissions(folder.path(), fs::perms::owner_all);
    ASSERT_EQ(file != nullptr, c.created);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    if (c.before == Before::NoFolder) {
        EXPECT_NE(problem.find((folder.path() / "absent").string()), std::string::npos) << problem;
    }
    if (c.created) {
        EXPECT_TRUE(file->Write("x\n", 2));
        file.reset();
        EXPECT_EQ(FileText(path), "x\n");
        struct stat status {};
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    if (c.before == Before::RegularFile) {
        EXPECT_EQ(FileText(folder.path() / "trace.1"), "earlier session\n");
    }
    if (c.before == Before::LinkToFile) {
        EXPECT_EQ(FileText(target), "keep me\n");
        EXPECT_TRUE(fs::is_symlink(path));
    }
    if (c.before == Before::DanglingLink) {
        EXPECT_FALSE(fs::exists(target));
    }
    if (!c.created) {
        EXPECT_FALSE(fs::exists(folder.path() / "trace.1"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TraceFilePathTest,
    ::testing::Values(
        PathCase{"Nothing", Before::Nothing, true},
        PathCase{"EarlierTraceKeptAsDotOne", Before::RegularFile, true},
        PathCase{"LinkToAFileNotFollowed", Before::LinkToFile, false, "a link has"},
        PathCase{"DanglingLinkNotFollowed", Before::DanglingLink, false, "a link has"},
        PathCase{"FolderRefused", Before::Folder, false, "a folder has that name"},
        PathCase{"FifoRefused", Before::Fifo, false, "not a plain file"},
        PathCase{"MissingFolderSaysSo", Before::NoFolder, false, "does not exist"},
        PathCase{"ReadOnlyFolderSaysPermissionDenied", Before::ReadOnlyFolder, false,
                 "permission denied in the folder"},
        PathCase{"FileInThePathSaysSo", Before::FileAsFolder, false, "is not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader's path with a trace and without: Append records only when a
// trace was started, and a link without a trace path starts none.
TEST(SerialLinkTraceTest, NoTracePathNoTrace) {
    SerialLink link;
    EXPECT_FALSE(link.Tracing());
    link.Append("abc", 3);
    EXPECT_EQ(link.Ring().Count(), 3);
}

}  // namespace
}  // namespace velno::test
