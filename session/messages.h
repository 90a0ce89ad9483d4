// Messages the library shows the user through the host application object.
#pragma once

#include <string>

#include "velno/host_application.h"

namespace velno {

/// Shows `format` with each "%s" replaced by the next argument, in order.
void ShowError(const std::string& format, const std::string& first,
               const std::string& second = std::string());
/// Shows `format` with its "%s" replaced by `argument`, handing the host
/// `reason` (why it failed, as the operating system tells it) to show under
/// it, and writes both to the wire trace when a trace path is set. With an
/// empty reason, as ShowError. `subject` names what failed in a trace that
/// has to be started for the note.
void ShowFailure(const std::string& format, const std::string& argument, const std::string& reason,
                 const std::string& subject);
/// Shows string resource `id` with `icon`.
void ShowResourceMessage(int id, MessageIcon icon);

/// `format` with its first two "%s" replaced (pure; used by ShowError).
std::string FormatMessage(const std::string& format, const std::string& first,
                          const std::string& second);

}  // namespace velno
