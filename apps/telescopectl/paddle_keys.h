// The keys of the hand paddle, read from the terminal without waiting for a
// line: arrows, digits, space and q, decoded from the bytes a terminal sends
// (an arrow is an escape sequence: "ESC [ A", or "ESC O A" in the cursor-key
// mode some terminals start in).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telescopectl {

enum class PaddleKey { Up, Down, Left, Right, Stop, Rate1, Rate2, Rate3, Rate4, Quit };

/// The keys in `bytes`, in order; bytes that make no key are skipped, and an
/// escape sequence cut off at the end is kept in `pending` for the next
/// bytes.
std::vector<PaddleKey> DecodeKeys(const std::string& bytes, std::string& pending);

/// The terminal in key-at-a-time mode, no echo, for as long as it lives
/// (the old mode comes back when it goes, also on an exception). Ctrl-C
/// still interrupts.
class KeyReader {
  public:
    /// Empty when standard input is not a terminal; `why` says so.
    static std::unique_ptr<KeyReader> Open(std::string& why);
    virtual ~KeyReader() = default;
    /// The keys pressed within `seconds` (none when nothing came).
    virtual std::vector<PaddleKey> Read(double seconds) = 0;
};

}  // namespace telescopectl
