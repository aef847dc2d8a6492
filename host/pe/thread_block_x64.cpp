// thread_block_x64.cpp: the x86-64 block. It lives in pages of their own,
// and the GS base of each thread that enters Windows code points at it
// (arch_prctl). Nothing else in an x86-64 Linux process uses GS: the C
// library keeps its thread pointer in FS.
#include "pe/thread_block.h"

#include <asm/prctl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::pe {

namespace {

// Byte positions in the block, as Windows x64 code reads them.
constexpr std::size_t stackBaseAt = 0x08;
constexpr std::size_t stackLimitAt = 0x10;
constexpr std::size_t selfAt = 0x30;
constexpr std::size_t processIdAt = 0x40;
constexpr std::size_t threadIdAt = 0x48;
constexpr std::size_t storagePointerAt = 0x58;
constexpr std::size_t processBlockAt = 0x60;
constexpr std::size_t lastErrorAt = 0x68; // 32 bits
constexpr std::size_t tlsSlotsAt = 0x1480;
constexpr std::size_t pageSize = 4096;
constexpr std::size_t blockPages = 2; // the slots end at 0x1680

unsigned char *block = nullptr;
std::uintptr_t storagePointers[tlsSlotCount];
thread_local bool pointedAt = false; // this thread's GS base is the block

std::uint64_t &wordAt(std::size_t offset) { return *reinterpret_cast<std::uint64_t *>(block + offset); }

bool pointGsAtBlock(std::string &error) {
    if (pointedAt)
        return true;
    if (syscall(SYS_arch_prctl, ARCH_SET_GS, reinterpret_cast<unsigned long>(block)) != 0) {
        error = std::string("the system refused GS for the thread information block: ") + std::strerror(errno);
        return false;
    }
    pointedAt = true;
    return true;
}

} // namespace

bool installThreadBlock(std::string &error) {
    if (block)
        return pointGsAtBlock(error);
    const std::size_t size = (blockPages + 1) * pageSize;
    void *pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        error = std::string("no memory for the thread information block: ") + std::strerror(errno);
        return false;
    }
    block = static_cast<unsigned char *>(pages);
    unsigned char *processBlock = block + blockPages * pageSize; // left zero: no debugger, no flags

    // The stack bounds: the C runtime takes the stack base for the thread's identity.
    std::uintptr_t stackLow = 0, stackHigh = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void *address = nullptr;
        std::size_t stackSize = 0;
        if (pthread_attr_getstack(&attributes, &address, &stackSize) == 0) {
            stackLow = reinterpret_cast<std::uintptr_t>(address);
            stackHigh = stackLow + stackSize;
        }
        pthread_attr_destroy(&attributes);
    }
    if (stackHigh == 0) { // the system will not say: around the current frame
        stackHigh = (reinterpret_cast<std::uintptr_t>(&attributes) | 0xfff) + 1;
        stackLow = stackHigh - (1u << 20);
    }

    wordAt(stackBaseAt) = stackHigh;
    wordAt(stackLimitAt) = stackLow;
    wordAt(selfAt) = reinterpret_cast<std::uintptr_t>(block);
    wordAt(processIdAt) = static_cast<std::uint64_t>(getpid());
    wordAt(threadIdAt) = static_cast<std::uint64_t>(syscall(SYS_gettid));
    wordAt(storagePointerAt) = reinterpret_cast<std::uintptr_t>(storagePointers);
    wordAt(processBlockAt) = reinterpret_cast<std::uintptr_t>(processBlock);
    return pointGsAtBlock(error);
}

bool threadBlockInPlace() {
    std::string ignored;
    return block && pointGsAtBlock(ignored);
}

std::uint32_t &lastError() { return *reinterpret_cast<std::uint32_t *>(block + lastErrorAt); }

std::uint32_t threadId() {
    // A child process made by fork has the parent's block: answer for this one.
    const auto id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    wordAt(threadIdAt) = id;
    wordAt(processIdAt) = static_cast<std::uint64_t>(getpid());
    return id;
}

std::uintptr_t *tlsSlots() { return reinterpret_cast<std::uintptr_t *>(block + tlsSlotsAt); }

std::uintptr_t *threadStoragePointers() { return storagePointers; }

} // namespace host::pe
