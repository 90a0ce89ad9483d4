#include "test_host.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#ifndef VELNO_FIXTURE_DIR
#error "VELNO_FIXTURE_DIR must name the folder of the built fixture drivers"
#endif

namespace velno::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velno-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

TestHost::TestHost() {
    fs::create_directories(DriverFolder());
    executablePath = (folder_.path() / "host").string();
    setenv("VELNO_FIXTURE_LOG", DriverLogPath().string().c_str(), 1);
    RegisterHostApplication(this);
}

TestHost::~TestHost() {
    RegisterHostApplication(nullptr);
    unsetenv("VELNO_FIXTURE_LOG");
}

int TestHost::GetProfileInt(const std::string& section, const std::string& entry,
                            int defaultValue) {
    auto found = profile.find({section, entry});
    return found == profile.end() ? defaultValue : std::stoi(found->second);
}

std::string TestHost::GetProfileString(const std::string& section, const std::string& entry,
                                       const std::string& defaultValue) {
    auto found = profile.find({section, entry});
    return found == profile.end() ? defaultValue : found->second;
}

void TestHost::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    WriteProfileString(section, entry, std::to_string(value));
}

void TestHost::WriteProfileString(const std::string& section, const std::string& entry,
                                  const std::string& value) {
    profile[{section, entry}] = value;
    profileWrites.push_back(section + "/" + entry + "=" + value);
}

std::string TestHost::ExecutablePath() {
    return executablePath;
}

void TestHost::ShowMessage(const std::string& text, MessageIcon icon) {
    ShowMessageWithReason(text, icon, std::string());
}

void TestHost::ShowMessageWithReason(const std::string& text, MessageIcon icon,
                                     const std::string& reason) {
    messages.push_back({text, icon, reason});
    if (onMessage) {
        onMessage(messages.back());
    }
}

int TestHost::RunDriverSelectDialog(CDriverSelectDlg& dialog) {
    return onDialog ? onDialog(dialog) : kDialogCancel;
}

void TestHost::InstallDriver(const std::string& variant, const std::string& name) {
    fs::path source = fs::path(VELNO_FIXTURE_DIR) / (variant + ".drv");
    fs::path target = DriverFolder() / (name.empty() ? variant + ".drv" : name);
    // Through a new file and a rename, as installers do: a module loaded once
    // stays mapped, and rewriting its file in place would change the code
    // under it.
    fs::path fresh = target;
    fresh += ".new";
    fs::copy_file(source, fresh, fs::copy_options::overwrite_existing);
    fs::rename(fresh, target);
}

std::vector<std::string> TestHost::TakeDriverLog() {
    std::vector<std::string> lines;
    std::ifstream in(DriverLogPath());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    in.close();
    fs::remove(DriverLogPath());
    return lines;
}

}  // namespace velno::test
