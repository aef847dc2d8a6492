// imports.h: the host's own KERNEL32.dll and msvcrt.dll, the only libraries
// a Windows module may import from. Each name the host implements maps to a
// function of the host (on 32-bit x86 KERNEL32's with the stdcall
// convention, msvcrt's with cdecl; on x86-64 all with the Windows x64 one)
// or, for a data import, to the host's object. One thread is enough:
// critical sections, semaphores and TLS slots serve the host's one thread.
// On 32-bit x86 every function here may be entered from a stack aligned to
// 4 bytes only (the library is built for that, see host/pe/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host::pe {

struct HostExport {
    const char *name;
    const void *address;
};

// The names each library implements.
const HostExport *kernel32Exports(std::size_t &count);
const HostExport *msvcrtExports(std::size_t &count);

// The host's implementation of `function` in `library`, or null when the
// host has none. Library names match in any case, function names exactly.
const void *hostImplementation(const std::string &library, const std::string &function);

// What a module's GetModuleHandle and LoadLibrary give for the two
// libraries: handles that GetProcAddress answers from the tables above.
const void *kernel32Handle();
const void *msvcrtHandle();

} // namespace host::pe
