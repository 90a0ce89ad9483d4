// wine's desktop for a prefix, brought up before any program of ours and
// kept for as long as the prefix's wineserver runs (tools/wine-run starts
// this with each new server).
//
// Left to itself, the first program that shows a window starts the desktop
// process (explorer.exe /desktop) and waits at most 10 s for it; a slower
// start (a new prefix, a busy machine) leaves that program with a desktop
// that has no display driver, where every window it creates fails (a message
// box returns at once, a dialog never appears). Wine also closes the desktop
// a moment after its last program ends, so the next one starts it again.
// Here the desktop is started and waited for with no such limit, a window is
// created on it as the proof, and this process stays as a user of the desktop.
//
// Prints "ready" once the desktop serves windows; ends with 1, saying why,
// when it cannot be brought up. Built with MinGW-w64 by tools/wine-run.
#include <windows.h>

#include <stdio.h>

// A hang guard only: a desktop that is not up after this is broken.
static const DWORD kDesktopGuardMs = 300000;

static int Fail(const char* what) {
    fprintf(stderr, "wine-desktop: %s (error %lu)\n", what, GetLastError());
    return 1;
}

int main(void) {
    wchar_t command[] = L"C:\\windows\\system32\\explorer.exe /desktop";
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION desktop;
    if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &startup,
                        &desktop)) {
        return Fail("explorer.exe /desktop did not start");
    }
    // The desktop process waits for input once its desktop window is made
    // and its display driver loaded: the condition wine itself waits for.
    if (WaitForInputIdle(desktop.hProcess, kDesktopGuardMs) != 0) {
        return Fail("the desktop process never became ready");
    }
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    if (probe == NULL) {
        return Fail("the desktop serves no windows");
    }
    DestroyWindow(probe);
    printf("ready\n");
    fflush(stdout);
    // A user of the desktop until the server ends (or the desktop does).
    WaitForSingleObject(desktop.hProcess, INFINITE);
    return 0;
}
