// POSIX implementation of the profile file: bounded reads of regular files
// only, updates serialised by flock on a lock file beside the profile, and
// replacement through an exclusively created temporary file and rename().
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "base/profile_file.h"

namespace velno::base {
namespace {

// Links followed before a profile path counts as a loop.
constexpr int kMaxLinkHops = 40;
// Unique names tried before creating the temporary file gives up.
constexpr int kMaxTemporaryNames = 100;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    /// Closes now and reports whether the close succeeded (a written file's
    /// last error can surface here).
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

  private:
    int fd_;
};

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads what is left in `fd`; nullopt when that is more than `maxBytes` or
// a read fails.
std::optional<std::string> ReadBounded(int fd, size_t maxBytes = kMaxProfileBytes) {
    std::string text;
    char chunk[16384];
    for (;;) {
        ssize_t count = read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return text;
        }
        if (text.size() + static_cast<size_t>(count) > maxBytes) {
            return std::nullopt;
        }
        text.append(chunk, static_cast<size_t>(count));
    }
}

// Opens `path` for reading only if a regular file is there, so that merely
// opening it can neither block (a pipe) nor act on a device. `flags` adds
// to the open flags (O_NOFOLLOW when links were resolved already).
Descriptor OpenRegular(const std::string& path, int flags, struct stat& status) {
    struct stat before {};
    if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        return Descriptor();
    }
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
    if (!fd.Valid() || fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !SameFile(before, status)) {
        return Descriptor();
    }
    return fd;
}

// The file a chain of links at `path` ends at; `path` itself when it is no
// link or nothing is there yet. A link may name a file still to be created.
std::optional<std::string> ResolveLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) {
            return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
        }
        if (!S_ISLNK(status.st_mode)) {
            return path;
        }
        std::string target(static_cast<size_t>(status.st_size) + 1, '\0');
        ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
            return std::nullopt;
        }
        target.resize(static_cast<size_t>(length));
        path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    return std::nullopt;
}

// A profile whose permissions grant no write, or that this process may not
// write, is the user's to keep as it is (root included).
bool MarkedReadOnly(const std::string& path, const struct stat& status) {
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// The process that holds a lock on the file with `status`, as the kernel's
// lock table (/proc/locks) tells it; 0 when it does not say.
long LockHolder(const struct stat& status) {
    std::ifstream locks("/proc/locks");
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, ":%lu", static_cast<unsigned long>(status.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, device;
        fields >> number >> kind >> mode >> access >> pid >> device;
        if (kind == "->") {
            continue;  // a waiter, not the holder
        }
        const size_t colon = device.rfind(':');
        if (colon != std::string::npos && device.compare(colon, std::string::npos, wanted) == 0) {
            return std::strtol(pid.c_str(), nullptr, 10);
        }
    }
    return 0;
}

std::string BusyLockMessage(const std::string& lockPath, const struct stat& status,
                            const char* outcome) {
    std::string text = "the settings are being written by another program (lock " + lockPath;
    if (long holder = LockHolder(status)) {
        text += ", held by process " + std::to_string(holder);
    }
    return text + "); " + outcome;
}

// Waits until this process holds the only lock on `lockPath`, which is
// created when missing. The lock file itself is never written: its inode is
// what every writer queues on, since the profile's own inode changes with
// every rename. Gives up after kProfileLockWait, or at once when a signal
// reaches this thread while it waits (the host caught Ctrl-C).
Descriptor LockBeside(const std::string& lockPath, std::string& why) {
    Descriptor fd(open(lockPath.c_str(),
                       O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    struct stat status {};
    if (!fd.Valid() || fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        why = "the lock file " + lockPath + " cannot be used";
        return Descriptor();
    }
    const auto deadline = std::chrono::steady_clock::now() + kProfileLockWait;
    while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "the lock file " + lockPath + " cannot be locked";
            return Descriptor();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            why = BusyLockMessage(lockPath, status, "gave up waiting for it");
            return Descriptor();
        }
        const struct timespec pause = {0, 50 * 1000 * 1000};
        if (nanosleep(&pause, nullptr) != 0 && errno == EINTR) {
            why = BusyLockMessage(lockPath, status, "stopped waiting for it when interrupted");
            return Descriptor();
        }
    }
    return fd;
}

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(8, 'x');
    for (char& letter : suffix) {
        letter = kLetters[pick(source)];
    }
    return suffix;
}

// Creates a new file of an unpredictable name beside `target`. O_EXCL makes
// the creation fail on anything already there, a link included, so nothing
// planted under the name is ever opened. `mode` is filtered by the umask.
Descriptor CreateTemporaryBeside(const std::string& target, mode_t mode, std::string& name) {
    const std::string stem = FolderOf(target) + "/." + FileNameOf(target) + ".";
    for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
        name = stem + RandomSuffix();
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            return Descriptor(fd);
        }
        if (errno != EEXIST) {
            break;
        }
    }
    name.clear();
    return Descriptor();
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string name) : name_(std::move(name)) {}
    ~TemporaryFile() {
        if (!name_.empty()) {
            unlink(name_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    bool RenameTo(const std::string& target) {
        if (rename(name_.c_str(), target.c_str()) != 0) {
            return false;
        }
        name_.clear();
        return true;
    }

  private:
    std::string name_;
};

class PosixProfileUpdate : public ProfileUpdate {
  public:
    PosixProfileUpdate(std::string target, Descriptor lock, std::string text,
                       std::optional<struct stat> existing)
        : target_(std::move(target)),
          lock_(std::move(lock)),
          text_(std::move(text)),
          existing_(existing) {}

    const std::string& Text() const override { return text_; }

    bool Commit(const std::string& text) override {
        std::string name;
        // A new profile gets the usual permissions (0666 less the umask); a
        // replacement starts private and then takes the old file's.
        Descriptor fd = CreateTemporaryBeside(target_, existing_ ? 0600 : 0666, name);
        if (!fd.Valid()) {
            return false;
        }
        TemporaryFile temporary(name);
        if (existing_ && !KeepOwnerAndMode(fd.Get())) {
            return false;
        }
        if (!WriteAll(fd.Get(), text) || fsync(fd.Get()) != 0 || !fd.Close()) {
            return false;
        }
        if (!temporary.RenameTo(target_)) {
            return false;
        }
        SyncFolder();
        text_ = text;
        return true;
    }

  private:
    bool KeepOwnerAndMode(int fd) {
        // Only root may give the file to someone else (EPERM otherwise); the
        // file then stays with the writer, as a profile it created would.
        if (fchown(fd, existing_->st_uid, existing_->st_gid) != 0 && errno != EPERM) {
            return false;
        }
        return fchmod(fd, existing_->st_mode & 07777) == 0;
    }

    // So that the rename survives a crash, not only the file's contents.
    void SyncFolder() {
        Descriptor folder(open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Valid()) {
            fsync(folder.Get());
        }
    }

    std::string target_;
    Descriptor lock_;
    std::string text_;
    std::optional<struct stat> existing_;
};

}  // namespace

std::optional<std::string> ReadBoundedFile(const std::string& path, size_t maxBytes) {
    struct stat status {};
    Descriptor fd = OpenRegular(path, 0, status);
    if (!fd.Valid()) {
        return std::nullopt;
    }
    return ReadBounded(fd.Get(), maxBytes);
}

std::optional<std::string> ReadProfileFile(const std::string& path) {
    return ReadBoundedFile(path, kMaxProfileBytes);
}

std::unique_ptr<ProfileUpdate> ProfileUpdate::Begin(const std::string& path) {
    std::string ignored;
    return Begin(path, ignored);
}

std::unique_ptr<ProfileUpdate> ProfileUpdate::Begin(const std::string& path, std::string& why) {
    std::optional<std::string> target = ResolveLinks(path);
    if (!target) {
        why = "the links at " + path + " lead nowhere usable";
        return nullptr;
    }
    Descriptor lock = LockBeside(*target + ".lock", why);
    if (!lock.Valid()) {
        return nullptr;
    }
    // Under the lock, nothing else replaces the profile until this update
    // has committed or been dropped.
    struct stat status {};
    if (lstat(target->c_str(), &status) != 0) {
        if (errno != ENOENT) {
            why = *target + " cannot be examined";
            return nullptr;
        }
        return std::make_unique<PosixProfileUpdate>(*target, std::move(lock), std::string(),
                                                    std::nullopt);
    }
    Descriptor fd = OpenRegular(*target, O_NOFOLLOW, status);
    if (!fd.Valid()) {
        why = *target + " is not a regular file that can be read";
        return nullptr;
    }
    if (MarkedReadOnly(*target, status)) {
        why = *target + " is marked read-only";
        return nullptr;
    }
    std::optional<std::string> text = ReadBounded(fd.Get());
    if (!text) {
        why = *target + " cannot be read whole (it is larger than 1 MiB, or a read failed)";
        return nullptr;
    }
    return std::make_unique<PosixProfileUpdate>(*target, std::move(lock), std::move(*text), status);
}

}  // namespace velno::base
