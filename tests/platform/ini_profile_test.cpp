// The default host's INI profile.
#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_host.h"

namespace velno::platform {
namespace {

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
