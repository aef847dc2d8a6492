// windows_entries.h: what the x86-64 host hands a 64-bit Windows module to
// call. The module calls by the Windows x64 convention, the host's own
// functions take the System V one, so each function a Windows module is
// given is an entry point of the Windows convention (ms_abi) that calls the
// host's function: getGlobal, the functions of every service record, and
// the drawing functions. Only in the x86-64 host; the 32-bit host's
// functions already take a Windows caller's cdecl calls.
#pragma once

#include "module_call.h"

#if HOST_GIVES_WINDOWS_X64_ENTRIES

#include "host_interface.h"

#include <type_traits>

namespace host {

class Host;

namespace windows {

// The entry point of the Windows x64 convention for host function F.
template <auto F>
struct Entry;
template <typename R, typename... A, R (*F)(A...)>
struct Entry<F> {
    static R __attribute__((ms_abi)) call(A... arguments) { return F(arguments...); }
};

// F's entry point as the record field of type `Field` holds it: the module,
// built for Windows, reads the field's type as a Windows function pointer.
template <auto F, typename Field>
Field entryAs() {
    return reinterpret_cast<Field>(&Entry<F>::call);
}

// getGlobal for a Windows module: the host's, giving each service record in
// the copy whose functions are Windows entry points (Host::windowsRecords).
GlobalFunc getGlobal();

} // namespace windows
} // namespace host

#endif
