// The wire trace's file on Windows. Only a missing name or a plain file is
// accepted: a folder, a device or a reparse point (a link or junction) at
// the name means no trace. The previous plain file becomes path + ".1"; the
// new one is created with CREATE_NEW, so nothing that appears at the name
// in between is opened or written through.
#include <windows.h>

#include <memory>
#include <string>

#include "base/win32/wide_text.h"
#include "platform/trace_file.h"

namespace velno::platform {
namespace {

constexpr DWORD kNotPlain =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

class Win32TraceFile : public TraceFile {
  public:
    explicit Win32TraceFile(HANDLE file) : file_(file) {}
    ~Win32TraceFile() override { CloseHandle(file_); }

    bool Write(const char* data, size_t length) override {
        while (length > 0) {
            const DWORD chunk = length > 65536 ? 65536 : static_cast<DWORD>(length);
            DWORD written = 0;
            if (!WriteFile(file_, data, chunk, &written, nullptr) || written == 0) {
                return false;
            }
            data += written;
            length -= written;
        }
        return true;
    }

  private:
    HANDLE file_;
};

// The folder a trace at `path` goes into, as the user would name it.
std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        return "the working folder";
    }
    return "the folder " + path.substr(0, separator == 0 ? 1 : separator);
}

// Why the name or its folder could not be used, from GetLastError.
std::string Reason(DWORD error, const std::string& path) {
    switch (error) {
        case ERROR_PATH_NOT_FOUND:
            return FolderOf(path) + " does not exist";
        case ERROR_ACCESS_DENIED:
            return "permission denied in " + FolderOf(path);
        case ERROR_WRITE_PROTECT:
            return FolderOf(path) + " is on a read-only disk";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "something appeared at that name while the trace was starting";
        default:
            return "Windows error " + std::to_string(error);
    }
}

// What is at a name that is not a plain file, which a trace never replaces.
std::string Occupant(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return "a link has that name (a trace is never written through a link)";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "a folder has that name";
    }
    return "something that is not a plain file (a device) has that name";
}

// Moves a previous plain trace aside; false, with the reason in `problem`,
// when something else is there or it cannot be moved.
bool MakeRoom(const std::wstring& wide, const std::string& path, std::string& problem) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true;  // the folder's own absence shows at the creation
        }
        problem = Reason(error, path);
        return false;
    }
    if ((attributes & kNotPlain) != 0) {
        problem = Occupant(attributes);
        return false;
    }
    const std::wstring previous = wide + L".1";
    if (MoveFileExW(wide.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        problem = "the earlier trace could not be renamed to " + path + ".1 (Windows error " +
                  std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<TraceFile> TraceFile::Create(const std::string& path, std::string* problem) {
    const std::wstring wide = base::win32::Widen(path);
    std::string why;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (path.empty()) {
        why = "no file name was given";
    } else if (MakeRoom(wide, path, why)) {
        file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            why = Reason(GetLastError(), path);
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (problem != nullptr) {
            *problem = why;
        }
        return nullptr;
    }
    return std::make_unique<Win32TraceFile>(file);
}

}  // namespace velno::platform
