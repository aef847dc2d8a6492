// thread_block.cpp: the 32-bit x86 block. It lives in one page of its own, and an entry of
// the process's local descriptor table (modify_ldt) makes a data segment of
// it that FS selects. Nothing else in a Linux i386 process uses FS: the C
// library keeps its thread pointer in GS.
#include "pe/thread_block.h"

#include <asm/ldt.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::pe {

namespace {

// Byte positions in the block, as Windows code reads them.
constexpr std::uint32_t exceptionListAt = 0x00;
constexpr std::uint32_t stackBaseAt = 0x04;
constexpr std::uint32_t stackLimitAt = 0x08;
constexpr std::uint32_t selfAt = 0x18;
constexpr std::uint32_t processIdAt = 0x20;
constexpr std::uint32_t threadIdAt = 0x24;
constexpr std::uint32_t storagePointerAt = 0x2c;
constexpr std::uint32_t processBlockAt = 0x30;
constexpr std::uint32_t lastErrorAt = 0x34;
constexpr std::uint32_t tlsSlotsAt = 0xe10;
constexpr std::size_t pageSize = 4096;
constexpr unsigned ldtEntry = 0;

unsigned char *block = nullptr;
std::uintptr_t storagePointers[tlsSlotCount];

std::uint32_t &wordAt(std::uint32_t offset) { return *reinterpret_cast<std::uint32_t *>(block + offset); }

} // namespace

bool installThreadBlock(std::string &error) {
    if (block)
        return true;
    void *pages = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        error = std::string("no memory for the thread information block: ") + std::strerror(errno);
        return false;
    }
    auto *start = static_cast<unsigned char *>(pages);
    unsigned char *processBlock = start + pageSize; // left zero: no debugger, no flags

    user_desc segment{};
    segment.entry_number = ldtEntry;
    segment.base_addr = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(start));
    segment.limit = pageSize - 1;
    segment.seg_32bit = 1;
    segment.useable = 1;
    if (syscall(SYS_modify_ldt, 1, &segment, sizeof segment) != 0) {
        error = std::string("the system refused a segment for the thread information block: ") + std::strerror(errno);
        munmap(pages, 2 * pageSize);
        return false;
    }
    block = start;

    // The stack bounds: code takes the stack base for the thread's identity.
    std::uintptr_t stackLow = 0, stackHigh = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void *address = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            stackLow = reinterpret_cast<std::uintptr_t>(address);
            stackHigh = stackLow + size;
        }
        pthread_attr_destroy(&attributes);
    }
    if (stackHigh == 0) { // the system will not say: around the current frame
        stackHigh = (reinterpret_cast<std::uintptr_t>(&segment) | 0xfff) + 1;
        stackLow = stackHigh - (1u << 20);
    }

    wordAt(exceptionListAt) = 0xffffffffu; // no handler registered
    wordAt(stackBaseAt) = static_cast<std::uint32_t>(stackHigh);
    wordAt(stackLimitAt) = static_cast<std::uint32_t>(stackLow);
    wordAt(selfAt) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
    wordAt(processIdAt) = static_cast<std::uint32_t>(getpid());
    wordAt(threadIdAt) = static_cast<std::uint32_t>(syscall(SYS_gettid));
    wordAt(storagePointerAt) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(storagePointers));
    wordAt(processBlockAt) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(processBlock));

    // Local descriptor table, privilege 3.
    const unsigned short selector = static_cast<unsigned short>(ldtEntry << 3 | 4 | 3);
    __asm__ volatile("movw %0, %%fs" : : "r"(selector));
    return true;
}

std::uint32_t &lastError() { return wordAt(lastErrorAt); }

std::uint32_t threadId() {
    // A child process made by fork has the parent's block: answer for this one.
    const auto id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    wordAt(threadIdAt) = id;
    wordAt(processIdAt) = static_cast<std::uint32_t>(getpid());
    return id;
}

std::uintptr_t *tlsSlots() { return &wordAt(tlsSlotsAt); }

std::uintptr_t *threadStoragePointers() { return storagePointers; }

} // namespace host::pe
