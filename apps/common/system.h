// What telescopectl needs of the operating system, behind one small
// interface; the POSIX implementation is in system_posix.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace velno::programs {

/// The environment variable that names the folder of the library's default
/// profile (XDG_CONFIG_HOME on POSIX, APPDATA on Windows), and that folder.
extern const char* const kProfileFolderVariable;
std::string ProfileFolder();

/// Whether telescope-sim can run here (it serves a POSIX pseudo-terminal);
/// where it cannot, --simulator uses simulator.drv.
extern const bool kSimulatorProcessRuns;

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

/// The full path of the running executable; empty when the OS will not say
/// (no /proc in a chroot or sandbox).
std::string ExecutablePath();

/// The folder holding the running executable, with a trailing '/'; empty
/// when its path is unknown.
std::string ExecutableFolder();

/// The name of the running executable's file.
std::string ExecutableName();

bool FileIsExecutable(const std::string& path);
bool FileExists(const std::string& path);

/// Sets an environment variable for this process and the ones it starts.
void SetEnvironment(const std::string& name, const std::string& value);
std::optional<std::string> Environment(const std::string& name);

/// "2026-12-15 13:48:32 UTC"
std::string UtcNowText();

/// The UTC instant `utcSeconds` on this computer's clock:
/// "21:14 local time on 2026-12-15 (UTC+01:00)".
std::string LocalTimeText(double utcSeconds);

/// From now on Ctrl-C (SIGINT), SIGTERM and a hang-up (SIGHUP) set a flag
/// instead of ending the process, so a session can be closed cleanly, and a
/// write to a reader that went away fails instead of ending it (SIGPIPE is
/// ignored). A second Ctrl-C ends the process at once (status 130, with a
/// message), for a run stuck in a call that does not return; after SIGTERM
/// or SIGHUP the process ends by itself kTerminationGraceSeconds later if
/// the run has not ended by then. The messages start with `program`.
void CatchInterrupts(const std::string& program);
/// The status of a run ended by Ctrl-C, as shells report it (128 + SIGINT).
constexpr int kInterruptedExitStatus = 130;
constexpr unsigned kTerminationGraceSeconds = 5;
bool Interrupted();

/// A private temporary folder (mode 0700), removed with its contents by the
/// destructor.
class PrivateFolder {
  public:
    /// Empty when no folder could be made.
    static std::unique_ptr<PrivateFolder> Create(const std::string& prefix);
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    const std::string& Path() const { return path_; }

  private:
    explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

/// The text of the regular file at `path`, read with the library's bounded
/// reader: nothing when it is missing, not a regular file (a pipe, a
/// device) or larger than kMaxTextFileBytes. Never blocks.
std::optional<std::string> ReadTextFile(const std::string& path);
constexpr size_t kMaxTextFileBytes = 1024 * 1024;

}  // namespace velno::programs
