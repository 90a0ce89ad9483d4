// lx200.drv's DriverConfig, called on the real module as the selection
// dialog does: a prompt when standard input is a terminal, a note on
// standard error and no change otherwise. The settings land in a file, so a
// later load of the driver finds them.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "test_host.h"

#ifndef VELNO_BUILT_DRIVER_DIR
#error "VELNO_BUILT_DRIVER_DIR must name the folder of the built shipped drivers"
#endif

namespace velno::test {
namespace {
namespace fs = std::filesystem;

using ConfigFn = void (*)(void*);

/// Puts `fd` in place of standard input for the object's life.
class StandardInputFrom {
  public:
    // The old standard input is duplicated first, because dup2 closes whatever descriptor 0 refers
    // to. The caller still owns `fd` and must close it: the object takes only the copy placed on
    // descriptor 0.
    explicit StandardInputFrom(int fd) : saved_(dup(STDIN_FILENO)) {
        dup2(fd, STDIN_FILENO);
        // End-of-file and error flags belong to the streams, not to the descriptor. Left over from
        // an earlier source, they would make reads from the new one fail at once.
        clearerr(stdin);
        std::cin.clear();
    }
    ~StandardInputFrom() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        clearerr(stdin);
        std::cin.clear();
    }

  private:
    int saved_;
};

class Lx200Config : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = getenv("XDG_CONFIG_HOME")) {
            saved_ = old;
        }
        // Set before the module is loaded, so the driver finds the temporary folder however early
        // it looks the path up, and the user's own settings stay untouched.
        setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        module_ = dlopen((fs::path(VELNO_BUILT_DRIVER_DIR) / "lx200.drv").c_str(), RTLD_NOW);
        ASSERT_NE(module_, nullptr) << dlerror();
        config_ = reinterpret_cast<ConfigFn>(dlsym(module_, "DriverConfig"));
        ASSERT_NE(config_, nullptr);
    }
    void TearDown() override {
        // googletest runs TearDown even when an assertion in SetUp fails, so the module may be
        // null here.
        if (module_ != nullptr) {
            dlclose(module_);
        }
        // An empty saved_ stands for a variable that was not set.
        if (saved_.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        }
    }
    fs::path SettingsFile() const { return folder_.path() / "velno" / "lx200.conf"; }
    std::string SettingsText() const {
        std::ifstream file(SettingsFile());
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempDir folder_;
    std::string saved_;
    void* module_ = nullptr;
    ConfigFn config_ = nullptr;
};

TEST_F(Lx200Config, WithoutATerminalLeavesTheSettingsAndSaysSo) {
    fs::create_directories(SettingsFile().parent_path());
    // A stored value to lose: the test passes only if the file still holds this exact text after
    // the call.
    std::ofstream(SettingsFile()) << "high_precision = no\n";
    const int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    {
        StandardInputFrom input(devNull);
        testing::internal::CaptureStderr();
        config_(module_);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("not a terminal"), std::string::npos) << said;
        EXPECT_NE(said.find(SettingsFile().string()), std::string::npos) << said;
    }
    close(devNull);
    EXPECT_EQ(SettingsText(), "high_precision = no\n");
}

TEST_F(Lx200Config, OnATerminalAsksAndStoresTheAnswers) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // The answers are queued before anyone asks: the pseudo-terminal holds them until the driver
    // reads from the slave side, so one thread can play both user and driver. Each newline ends
    // one answer, in the order of the three settings checked below.
    const std::string answers = "no\nyes\nwestward\n";
    ASSERT_EQ(write(master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    {
        StandardInputFrom input(slave);
        testing::internal::CaptureStderr();
        config_(module_);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("settings saved"), std::string::npos) << said;
    }
    close(slave);
    close(master);
    const std::string text = SettingsText();
    EXPECT_NE(text.find("high_precision = no"), std::string::npos) << text;
    EXPECT_NE(text.find("space_after_command = yes"), std::string::npos) << text;
    EXPECT_NE(text.find("longitude = westward"), std::string::npos) << text;
}

}  // namespace
}  // namespace velno::test
