// thread_block.h: the thread information block Windows code finds through
// the FS segment (its own address at FS:0x18, the stack bounds, the last
// error, the TLS slots and the thread storage pointers). The host runs
// Windows modules on its one thread, so there is one block per process.
#pragma once

#include <cstdint>
#include <string>

namespace host::pe {

constexpr int tlsSlotCount = 64;

// Sets the block up and points FS at it, once per process; gives false and
// a reason when the system refuses the segment.
bool installThreadBlock(std::string &error);

std::uint32_t &lastError();
std::uint32_t threadId();
// The TlsAlloc slots of the thread.
std::uint32_t *tlsSlots();
// Each loaded module's thread storage block, by the index written into it.
std::uint32_t *threadStoragePointers();

} // namespace host::pe
