// call_gate_x64.cpp: callWindowsCode on x86-64. The compiler makes the call
// by the Windows x64 convention itself (ms_abi): the arguments in RCX, RDX,
// R8 and R9 and the rest on the stack above 32 bytes of shadow space, the
// stack 16-byte aligned at the call, and RSI, RDI and XMM6 to XMM15, which a
// Windows callee keeps and a Linux caller need not, taken as kept. Extra
// arguments are harmless: the caller removes them.
#include "pe/call_gate.h"
#include "pe/thread_block.h"

#include <cstdio>
#include <cstdlib>

namespace host::pe {

namespace {

using WindowsFunction = std::uintptr_t(__attribute__((ms_abi)) *)(std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                                                 std::uintptr_t, std::uintptr_t, std::uintptr_t);

} // namespace

std::uintptr_t callWindowsCode(std::uintptr_t function, const std::uintptr_t *arguments, std::uint32_t count) {
    std::uintptr_t a[6] = {};
    if (count > 6) {
        std::fprintf(stderr, "toolhost: a call into a Windows module with %u arguments, more than 6\n", count);
        std::abort();
    }
    for (std::uint32_t i = 0; i < count; ++i)
        a[i] = arguments[i];
    // A thread other than the one that loaded the module meets GS unset.
    if (!threadBlockInPlace()) {
        std::fprintf(stderr, "toolhost: a call into a Windows module before any was loaded\n");
        std::abort();
    }
    return reinterpret_cast<WindowsFunction>(function)(a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // namespace host::pe
