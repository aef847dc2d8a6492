// thread_block.h: the thread information block Windows code finds through
// a segment register: FS on 32-bit x86 (its own address at FS:0x18), GS on
// x86-64 (at GS:0x30). It holds the stack bounds, the last error, the TLS
// slots and the thread storage pointers. The host runs Windows modules on
// its one thread, so there is one block per process.
#pragma once

#include <cstdint>
#include <string>

namespace host::pe {

constexpr int tlsSlotCount = 64;

// Sets the block up, once per process, and points FS (GS) of the calling
// thread at it; gives false and a reason when the system refuses.
bool installThreadBlock(std::string &error);

#if defined(__x86_64__)
// Points GS of the calling thread at the block, which installThreadBlock
// set up; false when it was not. Each call into a module makes sure of it.
bool threadBlockInPlace();
#endif

std::uint32_t &lastError();
std::uint32_t threadId();
// The TlsAlloc slots of the thread.
std::uintptr_t *tlsSlots();
// Each loaded module's thread storage block, by the index written into it.
std::uintptr_t *threadStoragePointers();

} // namespace host::pe
