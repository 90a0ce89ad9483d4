// Calls into code the library does not trust to return (a driver's), with a
// bound on how long the caller waits.
#pragma once

#include <chrono>
#include <functional>

namespace velno {

/// Runs `call` on a thread of its own and waits at most `limit` for it to
/// return. true when it did. Otherwise the caller goes on and the thread is
/// left to finish on its own (or never); it keeps whatever `call` holds, so
/// `call` must own (e.g. through shared pointers) everything it touches.
bool CallWithin(std::function<void()> call, std::chrono::milliseconds limit);

}  // namespace velno
