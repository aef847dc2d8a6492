// call_gate.h: entering a Windows module's code as Windows callers do, with
// the stack aligned to 4 bytes only, so a module that assumes more fails here
// and not in Layout. The host core enters module code through module_call.h,
// which the loader points at these two functions.
#pragma once

#include <cstdint>

namespace host::pe {

// Calls `function` with `count` 32-bit arguments from a stack 4 bytes off
// 16-byte alignment and gives what it left in EAX. Works for callees that
// pop their arguments (stdcall) and for those that leave them (cdecl).
extern "C" std::uint32_t host_call_misaligned(std::uintptr_t function, const std::uint32_t *arguments,
                                              std::uint32_t count);

// True when the address lies in a loaded Windows module's image.
bool isWindowsCode(std::uintptr_t address);

} // namespace host::pe
