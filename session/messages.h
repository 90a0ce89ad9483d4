// Messages the library shows the user through the host application object.
#pragma once

#include <string>

#include "velno/host_application.h"

namespace velno {

/// Shows `format` with each "%s" replaced by the next argument, in order.
void ShowError(const std::string& format, const std::string& first,
               const std::string& second = std::string());
/// Shows string resource `id` with `icon`.
void ShowResourceMessage(int id, MessageIcon icon);

/// `format` with its first two "%s" replaced (pure; used by ShowError).
std::string FormatMessage(const std::string& format, const std::string& first,
                          const std::string& second);

}  // namespace velno
