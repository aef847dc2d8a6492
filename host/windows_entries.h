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

// F compiled whole by the Windows x64 convention: F and what it calls are
// inlined, so the entry keeps only the registers that code itself uses. An
// entry that calls F instead must keep every register a Windows caller
// expects kept and a System V callee may change (RSI, RDI, XMM6 to XMM15)
// around each call. For the functions a module calls once per key or item.
template <auto F>
struct InlineEntry;
template <typename R, typename... A, R (*F)(A...)>
struct InlineEntry<F> {
    [[gnu::flatten]] static R __attribute__((ms_abi)) call(A... arguments) { return F(arguments...); }
};

// The scene and animation services' functions: the host's own as a Host
// starts with them, and the same as Windows entry points (InlineEntry), in
// the same order (services.cpp).
struct SceneServices {
    ItemService item;
    ChannelService channel;
    EnvelopeService envelope;
    ViewportService viewport;
};
const SceneServices &ownServices();
const SceneServices &ownServicesForWindows();

// F's entry point as the record field of type `Field` holds it: the module,
// built for Windows, reads the field's type as a Windows function pointer.
template <auto F, typename Field>
Field entryAs() {
    return reinterpret_cast<Field>(&Entry<F>::call);
}

// F's inline entry as the record field of type `Field` holds it.
template <auto F, typename Field>
Field inlineEntryAs() {
    return reinterpret_cast<Field>(&InlineEntry<F>::call);
}

// getGlobal for a Windows module: the host's, giving each service record in
// the copy whose functions are Windows entry points (Host::windowsRecords).
GlobalFunc getGlobal();

} // namespace windows
} // namespace host

#endif
