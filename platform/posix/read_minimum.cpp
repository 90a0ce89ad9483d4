#include "platform/posix/read_minimum.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>

namespace velno::platform::posix {
namespace {

using KernelTermios = struct termios;  // <asm/termbits.h>'s, as TCGETS fills it
static_assert(sizeof(KernelTermios) <= 64, "the kernel's termios fits the space kept for it");

}  // namespace

bool ReadMinimum::Load(int port) {
    KernelTermios line{};
    loaded_ = ioctl(port, TCGETS, &line) == 0;
    if (loaded_) {
        std::memcpy(kernel_.data(), &line, sizeof line);
    }
    return loaded_;
}

bool ReadMinimum::Set(int port, int bytes) {
    if (!loaded_) {
        return false;
    }
    KernelTermios line{};
    std::memcpy(&line, kernel_.data(), sizeof line);
    line.c_cc[VMIN] = static_cast<cc_t>(bytes);
    if (ioctl(port, TCSETS, &line) != 0) {
        return false;
    }
    std::memcpy(kernel_.data(), &line, sizeof line);
    return true;
}

int ReadMinimum::Current() const {
    KernelTermios line{};
    std::memcpy(&line, kernel_.data(), sizeof line);
    return line.c_cc[VMIN];
}

}  // namespace velno::platform::posix
