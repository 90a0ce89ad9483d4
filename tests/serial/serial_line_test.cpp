// Only serial lines are opened as ports, and a line is left as it was found.
// Any path a user or a network client names is tried: a link to a secret
// file, a pipe, a plain file, a device that is no terminal, another
// program's terminal, and a pseudo-terminal pair that is a fine serial line
// (the simulators serve one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fake_telescope.h"
#include "platform/serial_device.h"
#include "platform/serial_line.h"
#include "serial/line_settings.h"

namespace velno {
namespace {

namespace fs = std::filesystem;
using platform::SerialDevice;

class Folder {
  public:
    Folder() {
        char pattern[] = "/tmp/velno-line-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A pseudo-terminal some other process has as its controlling terminal, as
// a terminal emulator's shell has: the child starts a session of its own
// and takes the terminal with TIOCSCTTY.
class ControllingTerminal {
  public:
    ControllingTerminal() {
        if (openpty(&controller_, &terminal_, name_, nullptr, nullptr) != 0) {
            return;
        }
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            setsid();
            ioctl(terminal_, TIOCSCTTY, 0);
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        close(ready[1]);
    }
    ~ControllingTerminal() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(terminal_);
        close(controller_);
    }
    std::string Path() const { return name_; }

  private:
    int controller_ = -1;
    int terminal_ = -1;
    pid_t child_ = -1;
    char name_[128] = {};
};

struct RefusedLine {
    const char* name;
    // Makes the thing to be tried in `folder` and returns its path.
    std::function<std::string(const fs::path& folder)> make;
};

void PrintTo(const RefusedLine& row, std::ostream* out) {
    *out << row.name;
}

class RefusedLineTest : public ::testing::TestWithParam<RefusedLine> {
  protected:
    Folder dir;
};

TEST_P(RefusedLineTest, IsNeitherOpenedNorPassedAsASerialLine) {
    ControllingTerminal taken;  // kept alive for the row that uses it
    const std::string path = GetParam().make(dir.path());
    EXPECT_NE(platform::SerialLineProblem(path), "") << path;
    EXPECT_EQ(SerialDevice::Open(path), nullptr) << path;
}

const RefusedLine kRefusedLines[] = {
    {"LinkToARegularFile",
     [](const fs::path& folder) {
         std::ofstream(folder / "secret") << "root:x:0:0\n";
         fs::create_symlink(folder / "secret", folder / "port");
         return (folder / "port").string();
     }},
    {"RegularFile",
     [](const fs::path& folder) {
         std::ofstream(folder / "plain") << "text\n";
         return (folder / "plain").string();
     }},
    {"Pipe",
     [](const fs::path& folder) {
         mkfifo((folder / "pipe").c_str(), 0600);
         return (folder / "pipe").string();
     }},
    {"DeviceThatIsNoTerminal", [](const fs::path&) { return std::string("/dev/null"); }},
    {"LinkToADeviceThatIsNoTerminal",
     [](const fs::path& folder) {
         fs::create_symlink("/dev/null", folder / "port");
         return (folder / "port").string();
     }},
    {"Folder", [](const fs::path& folder) { return folder.string(); }},
};

INSTANTIATE_TEST_SUITE_P(Paths, RefusedLineTest, ::testing::ValuesIn(kRefusedLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialLineTest, TerminalOfAnotherProgramIsRefused) {
    ControllingTerminal taken;
    ASSERT_FALSE(taken.Path().empty());
    EXPECT_NE(platform::SerialLineProblem(taken.Path()).find("terminal of another program"),
              std::string::npos)
        << platform::SerialLineProblem(taken.Path());
    EXPECT_EQ(SerialDevice::Open(taken.Path()), nullptr);
}

TEST(SerialLineTest, PseudoTerminalPairIsASerialLineAlsoThroughALink) {
    test::FakeTelescope fake;
    Folder dir;
    fs::create_symlink(fake.SlavePath(), dir.path() / "COM7");
    for (const std::string& path : {fake.SlavePath(), (dir.path() / "COM7").string()}) {
        EXPECT_EQ(platform::SerialLineProblem(path), "") << path;
        EXPECT_NE(SerialDevice::Open(path), nullptr) << path;
    }
}

// The line's settings as the port found them come back when it closes:
// raw 9600 baud while open, the terminal's own settings after.
TEST(SerialLineTest, ClosingRestoresTheSettingsTheLineHadBefore) {
    test::FakeTelescope fake;
    const int observer = open(fake.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(observer, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u) << "a fresh terminal starts in canonical mode";
    {
        auto port = SerialDevice::Open(fake.SlavePath());
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(
            port->ApplySettings(ComposeLineSettings(port->ReadSettings(), {9600, 0, 8, 0})));
        termios during{};
        ASSERT_EQ(tcgetattr(observer, &during), 0);
        EXPECT_EQ(during.c_lflag & ICANON, 0u) << "raw while open";
    }
    termios after{};
    ASSERT_EQ(tcgetattr(observer, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    int exclusive = 1;
    ASSERT_EQ(ioctl(observer, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "exclusive mode is given up too";
    close(observer);
}

}  // namespace
}  // namespace velno
