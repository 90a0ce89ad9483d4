// Windows implementation of the guarded buffer: VirtualAlloc with a
// PAGE_NOACCESS last page, and a vectored exception handler, added while any
// watch is armed, that recognises an access violation in an armed guard.
#include <windows.h>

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

struct Slot {
    std::atomic<uintptr_t> guardBegin{0};
    std::atomic<uintptr_t> guardEnd{0};
    char report[kReportRoom];
    size_t reportLength = 0;
};

Slot slots[kSlots];
std::mutex armingLock;
int armedCount = 0;
void* handlerHandle = nullptr;

LONG CALLBACK OnAccessViolation(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const uintptr_t address = static_cast<uintptr_t>(record->ExceptionInformation[1]);
    for (Slot& slot : slots) {
        const uintptr_t begin = slot.guardBegin.load(std::memory_order_acquire);
        if (begin != 0 && address >= begin && address < slot.guardEnd.load()) {
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), slot.report,
                      static_cast<DWORD>(slot.reportLength), &written, nullptr);
            // The process ends as an access violation ends it.
            return EXCEPTION_CONTINUE_SEARCH;
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

size_t PageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace

std::unique_ptr<GuardedBuffer> GuardedBuffer::Create(size_t size) {
    const size_t page = PageSize();
    const size_t dataPages = (size + page - 1) / page;
    const size_t mappingSize = (dataPages + 1) * page;
    void* mapping = VirtualAlloc(nullptr, mappingSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping == nullptr) {
        return nullptr;
    }
    char* guard = static_cast<char*>(mapping) + dataPages * page;
    DWORD previous = 0;
    if (!VirtualProtect(guard, page, PAGE_NOACCESS, &previous)) {
        VirtualFree(mapping, 0, MEM_RELEASE);
        return nullptr;
    }
    return std::unique_ptr<GuardedBuffer>(
        new GuardedBuffer(mapping, mappingSize, guard - size, size, page));
}

GuardedBuffer::~GuardedBuffer() {
    VirtualFree(mapping_, 0, MEM_RELEASE);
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
    const std::string line = report + "\r\n";
    slot.reportLength = std::min(line.size(), kReportRoom);
    std::memcpy(slot.report, line.data(), slot.reportLength);
    slot.guardEnd.store(reinterpret_cast<uintptr_t>(buffer.Guard() + buffer.GuardSize()));
    slot.guardBegin.store(reinterpret_cast<uintptr_t>(buffer.Guard()), std::memory_order_release);
    if (armedCount++ == 0) {
        handlerHandle = AddVectoredExceptionHandler(1, OnAccessViolation);
    }
}

OverrunWatch::~OverrunWatch() {
    if (slot_ < 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(armingLock);
    slots[slot_].guardBegin.store(0, std::memory_order_release);
    if (--armedCount == 0 && handlerHandle != nullptr) {
        RemoveVectoredExceptionHandler(handlerHandle);
        handlerHandle = nullptr;
    }
}

}  // namespace velno::platform
