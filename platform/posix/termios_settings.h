// Translation between the settings record and termios, kept apart from the
// device so that it can be tested without one.
#pragma once

#include <termios.h>

#include "platform/serial_device.h"

namespace velno::platform::posix {

/// Writes `settings` into `attributes` (raw mode: no echo, no line editing,
/// no character translation, NULs kept, receiver on, modem lines ignored).
/// False when termios cannot express a value: a baud rate without a B
/// constant, a byte size outside 5..8, an unknown parity, 1.5 stop bits
/// except with 5 data bits, two stop bits with 5 data bits, DSR flow control,
/// DTR handshaking, NUL stripping, error-character replacement or a record
/// that is not binary.
bool ToTermios(const SerialSettings& settings, termios& attributes);

/// The record that describes `attributes` (what GetCommState would report).
SerialSettings FromTermios(const termios& attributes);

/// True when the fields ToTermios sets are equal in both.
bool SameLineSettings(const termios& wanted, const termios& actual);

}  // namespace velno::platform::posix
