/*
 * Answers the library's profile, message and dialog requests on Windows. The constructor settles
 * the profile's path once, from %APPDATA% and the executable's name, and reads and writes then
 * share the one profile_ object. Both reads first put a newly found profile problem in a message
 * box; the writes show nothing themselves. Plain messages and messages with a reason end in the
 * same MessageBoxW call.
 */
#include "hosts/win32/win32_host_application.h"

#include <windows.h>
// windows.h maps these names to its own profile functions; here they are the
// host application object's members.
#undef GetProfileInt
#undef GetProfileString
#undef WriteProfileString

#include "base/win32/wide_text.h"
#include "hosts/win32/win32_dialog.h"
#include "platform/executable_path.h"
#include "platform/path.h"

namespace velno::hosts::win32 {
namespace {

using base::win32::Narrow;
using base::win32::Widen;
using platform::FileNameOf;
using platform::RunningExecutablePath;

std::string ApplicationDataFolder() {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, 32768);
    // The call returns 0 when the variable is unset or empty, and the size it needs when the
    // buffer is too small; only a smaller, nonzero value is a text length.
    if (length == 0 || length >= 32768) {
        return std::string();
    }
    return Narrow(buffer, static_cast<int>(length));
}

// The caption of a message box: the host executable's name without ".exe",
// as the host's own message boxes are captioned.
std::wstring MessageCaption() {
    std::string name = FileNameOf(RunningExecutablePath());
    // Only the last dot counts, so "scope.v2.exe" gives "scope.v2"; a name without a dot is used
    // whole.
    const size_t dot = name.find_last_of('.');
    return Widen(dot == std::string::npos ? name : name.substr(0, dot));
}

}  // namespace

std::string ProfilePathFor(const std::string& executablePath) {
    const std::string folder = ApplicationDataFolder();
    const std::string name = FileNameOf(executablePath) + ".ini";
    // The executable's extension stays: "scope.exe" gives "scope.exe.ini". Without a folder the
    // result is that bare name, a relative path.
    return folder.empty() ? name : folder + "\\" + name;
}

Win32HostApplication::Win32HostApplication() : profile_(ProfilePathFor(RunningExecutablePath())) {}

std::string Win32HostApplication::ProfileProblem() const {
    return profile_.Problem();
}

void Win32HostApplication::TellProfileProblemOnce() {
    // No flag is kept here: showing a problem once rests on NewProblem, whereas ProfileProblem
    // asks Problem and shows nothing.
    const std::string problem = profile_.NewProblem();
    if (!problem.empty()) {
        ShowMessage(platform::UnusableProfileMessage(profile_.Path(), problem), MessageIcon::Error);
    }
}

int Win32HostApplication::GetProfileInt(const std::string& section, const std::string& entry,
                                        int defaultValue) {
    TellProfileProblemOnce();
    auto text = profile_.Read(section, entry);
    if (!text) {
        return defaultValue;
    }
    // The default stands in only for a missing entry; one that is present but yields no number
    // reads as 0.
    return platform::ParseProfileInt(*text).value_or(0);
}

std::string Win32HostApplication::GetProfileString(const std::string& section,
                                                   const std::string& entry,
                                                   const std::string& defaultValue) {
    TellProfileProblemOnce();
    return profile_.Read(section, entry).value_or(defaultValue);
}

void Win32HostApplication::WriteProfileInt(const std::string& section, const std::string& entry,
                                           int value) {
    profile_.Write(section, entry, std::to_string(value));
}

void Win32HostApplication::WriteProfileString(const std::string& section, const std::string& entry,
                                              const std::string& value) {
    profile_.Write(section, entry, value);
}

std::string Win32HostApplication::ExecutablePath() {
    return RunningExecutablePath();
}

void Win32HostApplication::ShowMessage(const std::string& text, MessageIcon icon) {
    ShowMessageWithReason(text, icon, std::string());
}

void Win32HostApplication::ShowMessageWithReason(const std::string& text, MessageIcon icon,
                                                 const std::string& reason) {
    const UINT style = icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    const std::string shown = reason.empty() ? text : text + "\n\n" + reason;
    // GetActiveWindow sees only the calling thread's windows and may give null; MB_TASKMODAL then
    // still disables that thread's top-level windows while the box is open.
    MessageBoxW(GetActiveWindow(), Widen(shown).c_str(), MessageCaption().c_str(),
                MB_OK | style | MB_TASKMODAL);
}

int Win32HostApplication::RunDriverSelectDialog(CDriverSelectDlg& dialog) {
    // The win32:: qualifier picks the free function; the bare name would find this member and
    // recurse.
    return win32::RunDriverSelectDialog(dialog);
}

}  // namespace velno::hosts::win32
