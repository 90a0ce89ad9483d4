// The file a wire trace is written to.
//
// A trace is asked for by name in the user's profile or on a command line,
// so its creation must not be turned against the user: nothing planted at
// the name is followed or written through. Each OS supplies this interface
// in one file (posix/trace_file_posix.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace velno::platform {

class TraceFile {
  public:
    /// Starts a new trace file at `path`, readable and writable by the user
    /// alone. A regular file already at `path` (the previous session's
    /// trace) is first renamed to `path` + ".1", replacing an older one.
    /// nullptr, with nothing created or changed, when anything else is at
    /// `path` (a link, a folder, a device, a pipe) or the file cannot be
    /// made; the new file is created exclusively and never through a link.
    /// Then `problem`, when given, says why in words for the user ("the
    /// folder /x does not exist").
    static std::unique_ptr<TraceFile> Create(const std::string& path,
                                             std::string* problem = nullptr);

    virtual ~TraceFile() = default;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    /// Appends all `length` bytes; false when the file refused them (a full
    /// disk), after which the caller stops writing.
    virtual bool Write(const char* data, size_t length) = 0;

  protected:
    TraceFile() = default;
};

}  // namespace velno::platform
