// The profile's file side on Windows. Readers open the file sharing it with
// everybody; an update takes a named mutex of the profile's full path (held
// by every writer of that file, in any process), creates the new text in a
// file of a unique name beside it, and replaces the profile with
// MoveFileExW, which, unlike the C library's rename, replaces an existing
// file. Texts are kept as the bytes given (UTF-8).
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/profile_file.h"
#include "base/win32/wide_text.h"

namespace velno::base {
namespace {

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length);
    return full;
}

// The mutex name: a hash of the full path, folded to upper case as Windows
// compares file names.
std::wstring MutexName(const std::wstring& fullPath) {
    uint64_t hash = 1469598103934665603ull;
    for (wchar_t c : fullPath) {
        hash = (hash ^ static_cast<uint64_t>(towupper(c))) * 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\velno-profile-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// The file's text when it is a readable regular file within the limit.
std::optional<std::string> ReadWhole(const std::wstring& path, size_t maxBytes = kMaxProfileBytes) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow > maxBytes) {
        return std::nullopt;
    }
    std::string text(info.nFileSizeLow, '\0');
    DWORD done = 0;
    while (done < info.nFileSizeLow) {
        DWORD count = 0;
        if (!ReadFile(file.get(), text.data() + done, info.nFileSizeLow - done, &count, nullptr) ||
            count == 0) {
            break;
        }
        done += count;
    }
    text.resize(done);
    return text;
}

bool WriteNewFile(const std::wstring& path, const std::string& text) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false;
    }
    DWORD written = 0;
    return WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(file.get());
}

class Win32ProfileUpdate final : public ProfileUpdate {
  public:
    Win32ProfileUpdate(std::wstring path, HANDLE mutex, std::string text)
        : path_(std::move(path)), mutex_(mutex), text_(std::move(text)) {}
    ~Win32ProfileUpdate() override { ReleaseMutex(mutex_.get()); }

    const std::string& Text() const override { return text_; }

    bool Commit(const std::string& text) override {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring temporary = path_ + L"." + std::to_wstring(GetCurrentProcessId()) +
                                           L"-" + std::to_wstring(GetTickCount64() + attempt) +
                                           L".tmp";
            if (!WriteNewFile(temporary, text)) {
                if (GetLastError() == ERROR_FILE_EXISTS) {
                    continue;
                }
                DeleteFileW(temporary.c_str());
                return false;
            }
            if (MoveFileExW(temporary.c_str(), path_.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                return true;
            }
            DeleteFileW(temporary.c_str());
            return false;
        }
        return false;
    }

  private:
    std::wstring path_;
    Handle mutex_;
    std::string text_;
};

}  // namespace

std::optional<std::string> ReadBoundedFile(const std::string& path, size_t maxBytes) {
    return ReadWhole(win32::Widen(path), maxBytes);
}

std::optional<std::string> ReadProfileFile(const std::string& path) {
    return ReadWhole(win32::Widen(path));
}

std::unique_ptr<ProfileUpdate> ProfileUpdate::Begin(const std::string& path) {
    std::string ignored;
    return Begin(path, ignored);
}

std::unique_ptr<ProfileUpdate> ProfileUpdate::Begin(const std::string& path, std::string& why) {
    const std::wstring full = FullPath(win32::Widen(path));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(full).c_str());
    if (mutex == nullptr) {
        why = "the settings lock cannot be made";
        return nullptr;
    }
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kProfileLockWait);
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(limit.count()));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        why = "the settings are being written by another program; gave up waiting for it";
        return nullptr;
    }
    // From here the update owns the mutex: every way out releases it.
    auto fail = [mutex, &why, &path](const char* problem) -> std::unique_ptr<ProfileUpdate> {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        why = path + problem;
        return nullptr;
    };
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!WriteNewFile(full, std::string()) && GetLastError() != ERROR_FILE_EXISTS) {
            return fail(" cannot be created");
        }
    } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return fail(" is a folder or marked read-only");
    }
    std::optional<std::string> text = ReadWhole(full);
    if (!text) {
        return fail(" cannot be read whole (it is larger than 1 MiB, or a read failed)");
    }
    return std::make_unique<Win32ProfileUpdate>(full, mutex, std::move(*text));
}

}  // namespace velno::base
