// The default host's INI profile.
#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "base/profile_file.h"

#include "test_host.h"

namespace velno::platform {
namespace {
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class IniProfileTest : public ::testing::Test {
  protected:
    void Write(const std::string& text) { std::ofstream(path) << text; }
    test::TempDir dir;
    std::string path = (dir.path() / "host.ini").string();
    IniProfile profile{path};
};

TEST_F(IniProfileTest, MissingFileReadsNothing) {
    EXPECT_FALSE(profile.Read("Telescope", "Port"));
}

TEST_F(IniProfileTest, SectionsAndEntriesMatchWithoutRegardToCase) {
    Write("; comment\n[telescope]\n  PORT = 7 \ndriver=nexstar.drv\n[Ports]\nCOM7=/dev/ttyUSB3\n");
    EXPECT_EQ(profile.Read("Telescope", "Port"), "7");
    EXPECT_EQ(profile.Read("TELESCOPE", "Driver"), "nexstar.drv");
    EXPECT_EQ(profile.Read("ports", "com7"), "/dev/ttyUSB3");
    EXPECT_FALSE(profile.Read("Ports", "Port"));
}

TEST_F(IniProfileTest, WritingKeepsEverythingElse) {
    Write("; my settings\n[Telescope]\nPort=1\n\n[Other]\nKey=Value\n");
    ASSERT_TRUE(profile.Write("Telescope", "Port", "4"));
    ASSERT_TRUE(profile.Write("Telescope", "Driver", "lx200.drv"));
    ASSERT_TRUE(profile.Write("New", "Entry", "x"));
    EXPECT_EQ(ReadAll(path),
              "; my settings\n[Telescope]\nPort=4\nDriver=lx200.drv\n\n[Other]\nKey=Value\n\n"
              "[New]\nEntry=x\n");
}

TEST_F(IniProfileTest, RepeatedSectionReadsAsTheFirstOneWrittenTo) {
    Write("[Telescope]\nDriver=a.drv\n[Other]\nDriver=keep\n[telescope]\nDriver=b.drv\n");
    ASSERT_TRUE(profile.Write("Telescope", "Driver", "c.drv"));
    EXPECT_EQ(profile.Read("Telescope", "Driver"), "c.drv");
    EXPECT_EQ(profile.Read("Other", "Driver"), "keep");
}

TEST_F(IniProfileTest, EntryOnlyInALaterRepeatOfTheSectionReadsAsTheNewValue) {
    Write("[Telescope]\nPort=4\n[Other]\nX=1\n[Telescope]\nDriver=b.drv\n");
    ASSERT_TRUE(profile.Write("Telescope", "Driver", "c.drv"));
    EXPECT_EQ(profile.Read("Telescope", "Driver"), "c.drv");
    EXPECT_EQ(profile.Read("Telescope", "Port"), "4");
}

TEST_F(IniProfileTest, WritingCreatesTheFolder) {
    IniProfile nested((dir.path() / "a" / "b" / "host.ini").string());
    ASSERT_TRUE(nested.Write("Telescope", "Port", "2"));
    EXPECT_EQ(nested.Read("Telescope", "Port"), "2");
}

TEST_F(IniProfileTest, UnwritableLocationReportsFailure) {
    IniProfile blocked("/proc/velno-cannot-write-here.ini");
    EXPECT_FALSE(blocked.Write("Telescope", "Port", "2"));
}

// Runs `body` in a child process and answers whether it returned true
// within a generous time; a body that blocks is killed and counts as false.
bool FinishesInChild(const std::function<bool()>& body) {
    pid_t child = fork();
    if (child == 0) {
        _exit(body() ? 0 : 1);
    }
    for (int waited = 0; waited < 3000; ++waited) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(IniProfileTest, LinkPlantedAtTheOldTemporaryNameIsNotFollowed) {
    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "precious\n";
    fs::create_symlink(victim, path + ".tmp");
    Write("[Telescope]\nPort=1\n");
    ASSERT_TRUE(profile.Write("Telescope", "Port", "2"));
    EXPECT_EQ(ReadAll(victim.string()), "precious\n");
    EXPECT_EQ(profile.Read("Telescope", "Port"), "2");
    // Nothing is left behind but the profile, its lock and what was there.
    EXPECT_EQ(FolderListing(dir.path()),
              (std::vector<std::string>{"host.ini", "host.ini.lock", "host.ini.tmp", "victim"}));
}

TEST_F(IniProfileTest, TwoProcessesWritingAtOnceLoseNothing) {
    Write("[Telescope]\nPort=3\nDriver=lx200.drv\n\n[Ports]\nCOM3=/dev/ttyUSB0\n");
    constexpr int kWrites = 150;
    auto writer = [this](const std::string& section) {
        return [this, section] {
            IniProfile own(path);
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                ok = own.Write(section, "Entry" + std::to_string(i), std::to_string(i)) && ok;
            }
            return ok;
        };
    };
    pid_t first = fork();
    if (first == 0) {
        _exit(writer("A")() ? 0 : 1);
    }
    const bool secondOk = writer("B")();
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(profile.Read("Telescope", "Port"), "3");
    EXPECT_EQ(profile.Read("Telescope", "Driver"), "lx200.drv");
    EXPECT_EQ(profile.Read("Ports", "COM3"), "/dev/ttyUSB0");
    int missing = 0;
    for (const char* section : {"A", "B"}) {
        for (int i = 0; i < kWrites; ++i) {
            missing += profile.Read(section, "Entry" + std::to_string(i)) != std::to_string(i);
        }
    }
    EXPECT_EQ(missing, 0);
}

TEST_F(IniProfileTest, LinkedProfileIsWrittenThroughToItsTarget) {
    fs::create_directories(dir.path() / "real");
    const fs::path target = dir.path() / "real" / "target.ini";
    std::ofstream(target) << "[Telescope]\nPort=1\n";
    fs::create_symlink(fs::path("real") / "target.ini", path);
    ASSERT_TRUE(profile.Write("Telescope", "Port", "5"));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadAll(target.string()), "[Telescope]\nPort=5\n");
}

TEST_F(IniProfileTest, DanglingLinkCreatesTheFileItNames) {
    fs::create_symlink("named.ini", path);
    ASSERT_TRUE(profile.Write("Telescope", "Port", "5"));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadAll((dir.path() / "named.ini").string()), "[Telescope]\nPort=5\n");
}

TEST_F(IniProfileTest, PermissionsAreKept) {
    for (fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        Write("[Telescope]\nPort=1\n");
        fs::permissions(path, mode);
        ASSERT_TRUE(profile.Write("Telescope", "Port", "2"));
        EXPECT_EQ(fs::status(path).permissions(), mode) << static_cast<int>(mode);
    }
}

TEST_F(IniProfileTest, NewProfileGetsTheUsualPermissions) {
    const mode_t mask = umask(022);
    ASSERT_TRUE(profile.Write("Telescope", "Port", "2"));
    umask(mask);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
}

TEST_F(IniProfileTest, ReadOnlyProfileIsLeftAlone) {
    Write("[Telescope]\nPort=1\n");
    fs::permissions(path, fs::perms(0444));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_FALSE(profile.Write("Telescope", "Port", "2"));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadAll(path), "[Telescope]\nPort=1\n");
}

struct OddFileCase {
    const char* name;
    std::function<void(const std::string& path, const fs::path& folder)> make;
};

void PrintTo(const OddFileCase& c, std::ostream* out) {
    *out << c.name;
}

class OddProfileTest : public IniProfileTest, public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(OddProfileTest, ReadsAsEmptyWithoutBlockingAndIsNotReplaced) {
    GetParam().make(path, dir.path());
    const auto type = fs::symlink_status(path).type();
    EXPECT_TRUE(FinishesInChild([this] { return !profile.Read("Telescope", "Port"); }));
    EXPECT_TRUE(FinishesInChild([this] { return !profile.Write("Telescope", "Port", "2"); }));
    EXPECT_EQ(fs::symlink_status(path).type(), type);
}

const OddFileCase kOddFiles[] = {
    {"Pipe", [](const std::string& path, const fs::path&) { mkfifo(path.c_str(), 0600); }},
    {"LinkToAPipe",
     [](const std::string& path, const fs::path& folder) {
         mkfifo((folder / "pipe").c_str(), 0600);
         fs::create_symlink(folder / "pipe", path);
     }},
    {"Folder", [](const std::string& path, const fs::path&) { fs::create_directory(path); }},
    {"TooLarge",
     [](const std::string& path, const fs::path&) {
         std::ofstream(path) << "[Telescope]\nPort=1\n" << std::string(base::kMaxProfileBytes, ';');
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, OddProfileTest, ::testing::ValuesIn(kOddFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniProfileTest, LinkToADeviceOfEndlessZerosReadsAsEmpty) {
    // Only read: a write must never be tried at a device.
    fs::create_symlink("/dev/zero", path);
    EXPECT_TRUE(FinishesInChild([this] { return !profile.Read("Telescope", "Port"); }));
}

TEST_F(IniProfileTest, ProfileOfExactlyTheLimitIsRead) {
    const std::string head = "[Telescope]\nPort=4\n";
    Write(head + std::string(base::kMaxProfileBytes - head.size(), ';'));
    EXPECT_EQ(profile.Read("Telescope", "Port"), "4");
}

// Windows Notepad starts a UTF-8 file with a byte-order mark: the first
// section is still found, and a write keeps the mark where it was.
TEST_F(IniProfileTest, ByteOrderMarkIsReadPastAndKeptOnWrite) {
    Write(std::string(kUtf8ByteOrderMark) + "[Telescope]\nPort=5\n");
    EXPECT_EQ(profile.Read("Telescope", "Port"), "5");
    ASSERT_TRUE(profile.Write("Telescope", "Port", "6"));
    EXPECT_EQ(ReadAll(path), std::string(kUtf8ByteOrderMark) + "[Telescope]\nPort=6\n");
    EXPECT_EQ(profile.Read("Telescope", "Port"), "6");
    EXPECT_EQ(profile.Problem(), "");
}

TEST_F(IniProfileTest, ProfileOverTheLimitIsNamedAsAProblemOnce) {
    Write("[Telescope]\nPort=1\n" + std::string(base::kMaxProfileBytes, ';'));
    EXPECT_NE(profile.Problem().find("larger than 1 MiB"), std::string::npos) << profile.Problem();
    EXPECT_NE(profile.NewProblem(), "");
    EXPECT_EQ(profile.NewProblem(), "") << "told once";
    EXPECT_FALSE(profile.Write("Telescope", "Port", "2"));
    EXPECT_NE(profile.WriteProblem(), "");
}

TEST_F(IniProfileTest, WriteThatWouldPushTheProfilePastTheLimitIsRefused) {
    const std::string head = "[Telescope]\nPort=4\n";
    const std::string full =
        head + std::string(base::kMaxProfileBytes - head.size() - 1, ';') + "\n";
    Write(full);
    EXPECT_FALSE(profile.Write("Telescope", "Driver", "lx200.drv"));
    EXPECT_NE(profile.WriteProblem().find("larger than 1 MiB"), std::string::npos)
        << profile.WriteProblem();
    EXPECT_EQ(ReadAll(path), full);
    EXPECT_EQ(profile.Read("Telescope", "Port"), "4");
}

// Another process holds the profile's lock and does not let go: a write
// waits a bounded time, then fails saying which lock and which process.
TEST_F(IniProfileTest, LockHeldByAnotherProcessIsWaitedForBoundedAndBlamed) {
    Write("[Telescope]\nPort=1\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string lock = path + ".lock";
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(lock.c_str(), O_RDONLY | O_CREAT, 0644);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(profile.Write("Telescope", "Port", "2"));
    const auto waited = std::chrono::steady_clock::now() - started;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_LT(waited, base::kProfileLockWait + std::chrono::seconds(20));  // hang guard
    EXPECT_NE(profile.WriteProblem().find(lock), std::string::npos) << profile.WriteProblem();
    EXPECT_NE(profile.WriteProblem().find("process " + std::to_string(holder)), std::string::npos)
        << profile.WriteProblem();
    EXPECT_EQ(ReadAll(path), "[Telescope]\nPort=1\n");
}

// A signal the host catches (Ctrl-C) ends the wait for the lock at once.
TEST_F(IniProfileTest, CaughtSignalEndsTheWaitForTheLock) {
    Write("[Telescope]\nPort=1\n");
    const std::string lock = path + ".lock";
    int fd = open(lock.c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The child waits on this lock: an open file of its own, locked here.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    pid_t writer = fork();
    if (writer == 0) {
        struct sigaction action = {};
        action.sa_handler = [](int) {};
        sigaction(SIGINT, &action, nullptr);
        IniProfile own(path);
        const bool wrote = own.Write("Telescope", "Port", "2");
        const bool blamed = own.WriteProblem().find("interrupted") != std::string::npos;
        _exit(!wrote && blamed ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(writer, SIGINT);
    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    waitpid(writer, &status, 0);
    close(fd);
    EXPECT_LT(std::chrono::steady_clock::now() - started, base::kProfileLockWait);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct RefusedCase {
    const char* name;
    std::string section;
    std::string entry;
    std::string value;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedWriteTest : public IniProfileTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWriteTest, LeavesTheProfileAsItWas) {
    const RefusedCase& c = GetParam();
    Write("[Telescope]\nPort=1\n");
    EXPECT_FALSE(profile.Write(c.section, c.entry, c.value));
    EXPECT_EQ(ReadAll(path), "[Telescope]\nPort=1\n");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedWriteTest,
    ::testing::Values(RefusedCase{"LineFeedInValue", "Telescope", "Driver",
                                  "x.drv\n[Ports]\nCOM1=/dev/sda"},
                      RefusedCase{"CarriageReturnInValue", "Telescope", "Driver", "x.drv\rPort=9"},
                      RefusedCase{"NulInValue", "Telescope", "Driver", std::string("x\0y", 3)},
                      RefusedCase{"LineFeedInEntry", "Telescope", "Driver\nPort", "9"},
                      RefusedCase{"LineFeedInSection", "Telescope]\n[Ports", "COM1", "/dev/sda"},
                      RefusedCase{"EqualsInEntry", "Telescope", "Port=9;", "1"},
                      RefusedCase{"BracketInSection", "Ports]", "COM1", "/dev/sda"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntCase {
    const char* text;
    std::optional<int> value;
};

TEST(ParseProfileIntTest, AcceptsWholeDecimalNumbersOnly) {
    const IntCase cases[] = {{"7", 7},
                             {" -3 ", -3},
                             {"+12", 12},
                             {"65537", 65537},
                             {"", std::nullopt},
                             {"abc", std::nullopt},
                             {"7x", std::nullopt},
                             {"\v7", 7},
                             {"7\v", 7},
                             {"\f-7\n", -7},
                             {" \t7\r\n", 7},
                             {"\v", std::nullopt},
                             {"+ 7", std::nullopt},
                             {"99999999999", std::nullopt}};
    for (const IntCase& c : cases) {
        EXPECT_EQ(ParseProfileInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(DefaultProfilePathTest, FollowsXdgConfigHome) {
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(DefaultProfilePath("telescopectl"), "/tmp/xdg/telescopectl.ini");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(DefaultProfilePath("host"), "/home/someone/.config/host.ini");
}

}  // namespace
}  // namespace velno::platform
