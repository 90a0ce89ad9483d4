// Windows implementation of the operating-system services telescopectl uses.
#include <io.h>
#include <stdio.h>
#include <time.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "system.h"

#include "base/win32/wide_text.h"

namespace velno::programs {
namespace {

using velno::base::win32::Narrow;
using velno::base::win32::Widen;

std::atomic<bool> interruptSeen{false};
// Made before the handler is installed; it runs on a thread of its own.
std::string againMessage;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        // The second Ctrl-C ends a run stuck in a call that does not return.
        if (interruptSeen.exchange(true)) {
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), againMessage.data(),
                      static_cast<DWORD>(againMessage.size()), &written, nullptr);
            ExitProcess(kInterruptedExitStatus);
        }
        return TRUE;
    }
    return FALSE;
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(Widen(utf8));
}

}  // namespace

std::string ExecutablePath() {
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return Narrow(std::wstring(buffer.data(), length));
}

const char* const kProfileFolderVariable = "APPDATA";
const bool kSimulatorProcessRuns = false;

std::string ProfileFolder() {
    return Environment("APPDATA").value_or(".");
}

bool StandardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}
bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string ExecutableName() {
    std::string path = ExecutablePath();
    return path.substr(path.find_last_of("\\/") + 1);
}

// Windows runs what its extension says; a file that exists is enough.
bool FileIsExecutable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetEnvironment(const std::string& name, const std::string& value) {
    SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str());
    // The C library keeps a copy of its own for getenv().
    _wputenv_s(Widen(name).c_str(), Widen(value).c_str());
}

std::optional<std::string> Environment(const std::string& name) {
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetEnvironmentVariableW(Widen(name).c_str(), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
    }
    return Narrow(std::wstring(buffer.data(), length));
}

void CatchInterrupts(const std::string& program) {
    againMessage =
        "\n" + program + ": interrupted again: exiting now, without closing the session.\n";
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Interrupted() {
    return interruptSeen.load();
}

// A new folder under the user's temporary folder; only this user reaches it.
std::unique_ptr<PrivateFolder> PrivateFolder::Create(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return nullptr;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / (prefix + "-" + std::to_string(random() % 1000000000u));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            return std::unique_ptr<PrivateFolder>(new PrivateFolder(Narrow(candidate.wstring())));
        }
    }
    return nullptr;
}

PrivateFolder::~PrivateFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(PathOf(path_), ignored);
    }
}

}  // namespace velno::programs
