// POSIX implementation of the guarded buffer: an anonymous mapping whose
// last page is PROT_NONE, and a SIGSEGV handler, installed while any watch
// is armed, that recognises a fault in an armed guard.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/guarded_buffer.h"

namespace velno::platform {
namespace {

constexpr int kSlots = 16;
constexpr size_t kReportRoom = 1024;

// What the handler reads: plain atomics and fixed arrays, nothing that
// allocates or locks. A slot's report is written before its range is
// published and cleared only after the range is withdrawn.
struct Slot {
    std::atomic<uintptr_t> guardBegin{0};
    std::atomic<uintptr_t> guardEnd{0};
    char report[kReportRoom];
    size_t reportLength = 0;
};

Slot slots[kSlots];
std::mutex armingLock;  // guards the handler's installation and slot claims
int armedCount = 0;
struct sigaction previousAction;

void WriteAll(const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

extern "C" void OnSegmentationFault(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        const uintptr_t begin = slot.guardBegin.load(std::memory_order_acquire);
        if (begin != 0 && address >= begin && address < slot.guardEnd.load()) {
            WriteAll(slot.report, slot.reportLength);
            // Returning re-runs the faulting write, which the default action
            // then ends as any crash ends: core dump and all.
            struct sigaction fallback = {};
            fallback.sa_handler = SIG_DFL;
            sigaction(SIGSEGV, &fallback, nullptr);
            return;
        }
    }
    // Not ours: whoever handled SIGSEGV before gets it.
    if (previousAction.sa_flags & SA_SIGINFO) {
        previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousAction.sa_handler == SIG_IGN || previousAction.sa_handler == SIG_DFL) {
        sigaction(SIGSEGV, &previousAction, nullptr);
        return;
    }
    previousAction.sa_handler(signal);
}

void InstallHandler() {
    struct sigaction action = {};
    action.sa_sigaction = OnSegmentationFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousAction);
}

size_t PageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

std::unique_ptr<GuardedBuffer> GuardedBuffer::Create(size_t size) {
    const size_t page = PageSize();
    const size_t dataPages = (size + page - 1) / page;
    const size_t mappingSize = (dataPages + 1) * page;
    void* mapping =
        mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    char* guard = static_cast<char*>(mapping) + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
        munmap(mapping, mappingSize);
        return nullptr;
    }
    // The data ends where the guard begins, whatever the size.
    return std::unique_ptr<GuardedBuffer>(
        new GuardedBuffer(mapping, mappingSize, guard - size, size, page));
}

GuardedBuffer::~GuardedBuffer() {
    munmap(mapping_, mappingSize_);
}

OverrunWatch::OverrunWatch(const GuardedBuffer& buffer, const std::string& report) : slot_(-1) {
    std::lock_guard<std::mutex> hold(armingLock);
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].guardBegin.load() == 0) {
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0) {
        return;
    }
    Slot& slot = slots[slot_];
    const std::string line = report + "\n";
    slot.reportLength = std::min(line.size(), kReportRoom);
    std::memcpy(slot.report, line.data(), slot.reportLength);
    slot.guardEnd.store(reinterpret_cast<uintptr_t>(buffer.Guard() + buffer.GuardSize()));
    slot.guardBegin.store(reinterpret_cast<uintptr_t>(buffer.Guard()), std::memory_order_release);
    if (armedCount++ == 0) {
        InstallHandler();
    }
}

OverrunWatch::~OverrunWatch() {
    if (slot_ < 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(armingLock);
    slots[slot_].guardBegin.store(0, std::memory_order_release);
    if (--armedCount == 0) {
        sigaction(SIGSEGV, &previousAction, nullptr);
    }
}

}  // namespace velno::platform
