// Small settings files on disk (the library's INI profile, the shipped
// drivers' settings, the files telescopectl reads): reading one without
// trusting whatever lies at its path, and replacing it so that neither a
// crash, a link planted beside it nor a second writer costs anything already
// stored.
//
// What is kept in the text is the caller's business (platform/ini_profile.cpp
// for the profile, drivers/common/settings_file.cpp for the drivers); each OS
// supplies this interface in one file (posix/profile_file_posix.cpp,
// win32/profile_file_win32.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace velno::base {

/// A profile is a few lines of settings; anything larger is not one.
constexpr size_t kMaxProfileBytes = 1024 * 1024;

/// How long a profile update waits for another writer to let go of the
/// profile before it gives up.
constexpr std::chrono::seconds kProfileLockWait{10};

/// The whole text of the regular file at `path` (links followed). nullopt
/// when there is no file there, when it is not a regular file (a pipe, a
/// device, a folder), when it holds more than `maxBytes`, or when it cannot
/// be read. Never blocks and never reads much more than the limit.
std::optional<std::string> ReadBoundedFile(const std::string& path, size_t maxBytes);

/// ReadBoundedFile with the profile's limit, kMaxProfileBytes.
std::optional<std::string> ReadProfileFile(const std::string& path);

/// Why the file at `path` cannot serve as a profile ("it is larger than 1 MiB",
/// "it is not a regular file", ...), or "" when it can or when nothing is
/// there (a profile not yet written).
std::string ProfileFileProblem(const std::string& path);

/// One read-modify-write of a profile file. While the object lives, every
/// other writer of the same file, in this process or another, waits for it.
class ProfileUpdate {
  public:
    /// Locks the profile at `path` for an update. A link at `path` is
    /// followed, so the update goes to the file it names; a missing file is
    /// created empty with the usual permissions. nullptr when the profile
    /// must be left alone: it is not a regular file, it is marked read-only,
    /// it is too large to have been read whole, or it cannot be locked.
    static std::unique_ptr<ProfileUpdate> Begin(const std::string& path);
    /// As above; on failure `why` says what stood in the way. Waits at most
    /// kProfileLockWait for another writer, and not at all once a signal
    /// reaches the waiting thread (POSIX: the host caught Ctrl-C); `why` then
    /// names the lock file and, where the OS can tell, the process holding it.
    static std::unique_ptr<ProfileUpdate> Begin(const std::string& path, std::string& why);

    virtual ~ProfileUpdate() = default;

    /// The profile's text as it stands under the lock.
    virtual const std::string& Text() const = 0;

    /// Replaces the profile's text: written in full to a new file of a unique
    /// name in the same folder (created exclusively, never through a link),
    /// given the profile's permissions, then renamed over the profile. false
    /// when any step fails; the profile is then as it was.
    virtual bool Commit(const std::string& text) = 0;
};

}  // namespace velno::base
