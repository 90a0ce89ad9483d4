// POSIX implementation of the trace file: lstat() to see what is at the
// name, rename() to keep the previous trace (rename moves a name, never
// what a link points at), and an open with O_CREAT|O_EXCL|O_NOFOLLOW, which
// fails on anything that appeared at the name in between, links included.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/trace_file.h"

namespace velno::platform {
namespace {

class PosixTraceFile : public TraceFile {
  public:
    explicit PosixTraceFile(int fd) : fd_(fd) {}
    ~PosixTraceFile() override { close(fd_); }

    bool Write(const char* data, size_t length) override {
        while (length > 0) {
            const ssize_t written = write(fd_, data, length);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            length -= static_cast<size_t>(written);
        }
        return true;
    }

  private:
    int fd_;
};

// The folder a trace at `path` goes into, as the user would name it.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return "the working folder";
    }
    return "the folder " + (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// Why the name or its folder could not be used, from the errno of a call on
// `path` (lstat, rename or the exclusive open).
std::string Reason(int error, const std::string& path) {
    switch (error) {
        case ENOENT:
            return FolderOf(path) + " does not exist";
        case ENOTDIR:
            return "a part of its folder path is not a folder";
        case EACCES:
        case EPERM:
            return "permission denied in " + FolderOf(path);
        case EROFS:
            return FolderOf(path) + " is on a read-only file system";
        case EEXIST:
        case ELOOP:
            return "something appeared at that name while the trace was starting";
        default:
            return std::generic_category().message(error);
    }
}

// What is at a name that is not a plain file, which a trace never replaces.
std::string Occupant(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder has that name";
    }
    if (S_ISLNK(mode)) {
        return "a link has that name (a trace is never written through a link)";
    }
    return "something that is not a plain file (a device or a pipe) has that name";
}

// Moves the previous session's trace out of the way. False, with the reason
// in `problem`, when something other than a regular file is at `path`, or
// it cannot be moved.
bool KeepPreviousTrace(const std::string& path, std::string& problem) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) != 0) {
        if (errno == ENOENT) {
            return true;  // the folder's own absence shows at the open
        }
        problem = Reason(errno, path);
        return false;
    }
    if (!S_ISREG(existing.st_mode)) {
        problem = Occupant(existing.st_mode);
        return false;
    }
    if (std::rename(path.c_str(), (path + ".1").c_str()) != 0) {
        problem = "the earlier trace could not be renamed to " + path + ".1 (" +
                  std::generic_category().message(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<TraceFile> TraceFile::Create(const std::string& path, std::string* problem) {
    std::string why;
    int fd = -1;
    if (path.empty()) {
        why = "no file name was given";
    } else if (KeepPreviousTrace(path, why)) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = Reason(errno, path);
        }
    }
    if (fd < 0) {
        if (problem != nullptr) {
            *problem = why;
        }
        return nullptr;
    }
    return std::make_unique<PosixTraceFile>(fd);
}

}  // namespace velno::platform
