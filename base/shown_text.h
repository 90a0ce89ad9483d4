// Text that came from outside (a command line, a settings file, a client) as
// a program shows it in a message: control characters and bytes that are not
// UTF-8 written out as \xNN, so that a name holding terminal escapes ("\e]0;",
// "\e[2J") or a carriage return prints as text instead of acting on the
// terminal. Printable UTF-8 (accented names) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace velno::base {

/// `text` with every C0 control (newline and tab included), DEL, C1 control
/// (U+0080 to U+009F) and byte outside a well-formed UTF-8 sequence written
/// as \xNN per byte.
std::string ShownText(std::string_view text);

/// The same for a text of several lines: each line as ShownText shows it,
/// the newlines between them kept.
std::string ShownLines(std::string_view text);

}  // namespace velno::base
