// What the Visual C++-ABI test programs need from Windows, declared here
// because they are built with no Microsoft SDK and no C runtime: a handful
// of KERNEL32 and USER32 functions, text output, and a tally of checks.
#pragma once

#define VELNO_WINAPI extern "C" __declspec(dllimport)

using Handle = void*;
using Word = unsigned long;

VELNO_WINAPI Handle __stdcall GetStdHandle(Word which);
VELNO_WINAPI int __stdcall WriteFile(Handle file, const void* data, Word size, Word* written,
                                     void* overlapped);
VELNO_WINAPI void __stdcall ExitProcess(unsigned code);
VELNO_WINAPI Word __stdcall GetEnvironmentVariableW(const wchar_t* name, wchar_t* value, Word size);
VELNO_WINAPI int __stdcall WritePrivateProfileStringW(const wchar_t* section, const wchar_t* entry,
                                                      const wchar_t* value, const wchar_t* file);
VELNO_WINAPI Word __stdcall GetModuleFileNameW(Handle module, wchar_t* name, Word size);
VELNO_WINAPI Handle __stdcall CreateThread(void* security, unsigned long stackSize,
                                           Word(__stdcall* start)(void*), void* argument,
                                           Word flags, Word* threadId);
VELNO_WINAPI void __stdcall Sleep(Word milliseconds);
VELNO_WINAPI Word __stdcall GetCurrentProcessId();
VELNO_WINAPI Handle __stdcall FindWindowExW(Handle parent, Handle after, const wchar_t* className,
                                            const wchar_t* title);
VELNO_WINAPI Word __stdcall GetWindowThreadProcessId(Handle window, Word* processId);
VELNO_WINAPI unsigned __stdcall GetDlgItemTextW(Handle dialog, int item, wchar_t* text, int size);
using WParam = decltype(sizeof 0);
using LParam = decltype(static_cast<char*>(nullptr) - static_cast<char*>(nullptr));
VELNO_WINAPI int __stdcall PostMessageW(Handle window, unsigned message, WParam wparam,
                                        LParam lparam);
VELNO_WINAPI int __stdcall IsWindow(Handle window);
VELNO_WINAPI int __stdcall IsWindowVisible(Handle window);

namespace msvc {

void Print(const char* text);
void PrintInt(int value);
/// Prints UTF-16 text as UTF-8.
void PrintWide(const wchar_t* text);
int Length(const char* text);
bool Equal(const char* a, const char* b);
bool EqualWide(const wchar_t* a, const char* b);
/// The environment variable as ASCII digits' value, or -1 when unset.
int EnvironmentNumber(const wchar_t* name);

/// Counts the checks and prints each failure with its line.
class Checks {
  public:
    void Expect(bool ok, const char* what, int line);
    /// "N passed, N failed"; the process's exit code is the failures' count.
    int Finish();

  private:
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace msvc

#define MSVC_EXPECT(checks, condition) (checks).Expect((condition), #condition, __LINE__)

/// The test program's own main, called by the entry point.
int HostMain();

/// Placement new, which <new> would declare.
inline void* operator new(decltype(sizeof 0), void* storage) noexcept {
    return storage;
}
