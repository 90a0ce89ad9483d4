// velno-alpaca as a child process on Windows (and under wine). It gets a
// console of its own, hidden, so that Ctrl-C can be delivered to it alone:
// the test attaches to that console for the moment it takes to send it.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "server_process.h"

namespace velno_alpaca::test {
namespace {

std::wstring Widen(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

// One argument as CommandLineToArgvW reads it back: quoted, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return text;
}

// This process's environment with `changes` made (names matched without
// regard to case, as Windows does), as CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& changes) {
    std::map<std::wstring, std::wstring> changed;
    for (const auto& [name, value] : changes) {
        changed[Upper(Widen(name))] = Widen(name) + L"=" + Widen(value);
    }
    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Entries such as "=C:=C:\\" name a drive's folder; the name ends at
        // the first '=' after the first character.
        const size_t equals = text.find(L'=', 1);
        if (changed.count(Upper(text.substr(0, equals))) == 0) {
            block += text + L'\0';
        }
    }
    FreeEnvironmentStringsW(current);
    for (const auto& entry : changed) {
        block += entry.second + L'\0';
    }
    return block + L'\0';
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Attaching to another console is one per process at a time.
std::mutex consoleMutex;

// Ctrl-C to the console of `processId` alone: this process leaves its own
// console, joins that one, ignores the event itself, and leaves again.
bool SendCtrlC(DWORD processId) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    FreeConsole();
    if (!AttachConsole(processId)) {
        return false;
    }
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    // The event is delivered on a thread of each attached process; leaving
    // before it reached this one's would leave the handler pending.
    Sleep(100);
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
    return sent;
}

struct WinsockForTests {
    WinsockForTests() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockForTests() { WSACleanup(); }
};

}  // namespace

int FreePort(bool udp) {
    static WinsockForTests winsock;
    const SOCKET s = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

std::string BuiltServerPath() {
    return VELNO_ALPACA_PATH;
}

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velno-alpaca-test-XXXXXX").u8string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments,
                             const std::string& configFolder,
                             const std::map<std::string, std::string>& environment,
                             const std::string& executable, const std::string& listenHost, int port)
    : port_(port != 0 ? port : FreePort()), discoveryPort_(FreePort(true)) {
    static int runs = 0;
    logPath_ =
        configFolder + "/server-" + std::to_string(port_) + "-" + std::to_string(++runs) + ".log";
    std::wstring commandLine = Quoted(Widen(executable.empty() ? BuiltServerPath() : executable));
    std::vector<std::string> all = arguments;
    const std::string host =
        listenHost.find(':') != std::string::npos ? "[" + listenHost + "]" : listenHost;
    for (const std::string& extra :
         {std::string("--listen"), host + ":" + std::to_string(port_),
          std::string("--discovery-port"), std::to_string(discoveryPort_)}) {
        all.push_back(extra);
    }
    for (const std::string& argument : all) {
        commandLine += L" " + Quoted(Widen(argument));
    }
    // The profile lives in %APPDATA% on Windows.
    std::map<std::string, std::string> changes = environment;
    changes.emplace("APPDATA", configFolder);
    std::wstring block = EnvironmentBlock(changes);

    Handle log(InheritableFile(Widen(logPath_), GENERIC_WRITE, CREATE_ALWAYS));
    Handle input(InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = log.get();
    startup.hStdError = log.get();
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr,
                        &startup, &created)) {
        throw std::runtime_error("velno-alpaca did not start (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    CloseHandle(created.hThread);
    process_ = created.hProcess;
    pid_ = static_cast<pid_t>(created.dwProcessId);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (Output().find("Alpaca telescope 0 at") != std::string::npos) {
            return;
        }
        if (WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_OBJECT_0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string output = Output();
    if (Interrupt(5) != 0) {
        TerminateProcess(static_cast<HANDLE>(process_), 1);
    }
    CloseHandle(static_cast<HANDLE>(process_));
    process_ = nullptr;
    throw std::runtime_error("velno-alpaca did not start listening:\n" + output);
}

ServerProcess::~ServerProcess() {
    if (process_ == nullptr) {
        return;
    }
    if (Interrupt() != 0) {
        TerminateProcess(static_cast<HANDLE>(process_), 1);
        WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    }
    CloseHandle(static_cast<HANDLE>(process_));
}

int ServerProcess::Interrupt(double seconds) {
    if (process_ == nullptr) {
        return -1;
    }
    const HANDLE process = static_cast<HANDLE>(process_);
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0 && !SendCtrlC(static_cast<DWORD>(pid_))) {
        return -1;
    }
    const DWORD wait = static_cast<DWORD>(seconds * 1000);
    DWORD code = 0;
    if (WaitForSingleObject(process, wait) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process, &code)) {
        return -1;
    }
    return static_cast<int>(code);
}

std::string ServerProcess::Output() const {
    std::ifstream file(std::filesystem::u8path(logPath_));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace velno_alpaca::test
