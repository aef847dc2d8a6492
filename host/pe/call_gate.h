// call_gate.h: entering a Windows module's code as Windows callers do. The
// host core enters module code through module_call.h, which the loader
// points at the gate of its target:
//   - 32-bit x86: the stack aligned to 4 bytes only, so a module that
//     assumes more fails here and not in Layout;
//   - x86-64: the Windows x64 convention (the first four arguments in RCX,
//     RDX, R8 and R9, 32 bytes of shadow space above the return address, the
//     stack 16-byte aligned at the call), with GS on the host's thread block.
#pragma once

#include <cstdint>

namespace host::pe {

#if defined(__i386__)
// Calls `function` with `count` 32-bit arguments from a stack 4 bytes off
// 16-byte alignment and gives what it left in EAX. Works for callees that
// pop their arguments (stdcall) and for those that leave them (cdecl).
extern "C" std::uint32_t host_call_misaligned(std::uintptr_t function, const std::uint32_t *arguments,
                                              std::uint32_t count);
inline std::uintptr_t callWindowsCode(std::uintptr_t function, const std::uintptr_t *arguments, std::uint32_t count) {
    return host_call_misaligned(function, arguments, count);
}
#else
// Calls `function` with `count` (at most 6) integer or pointer arguments by
// the Windows x64 convention and gives what it left in RAX.
std::uintptr_t callWindowsCode(std::uintptr_t function, const std::uintptr_t *arguments, std::uint32_t count);
#endif

// True when the address lies in a loaded Windows module's image.
bool isWindowsCode(std::uintptr_t address);

} // namespace host::pe
