// module_call.h: the one way the host calls into a module's code: its
// startup and shutdown, the activation, every tool callback, and the
// handlers and close callbacks of its panels.
//
// Code of a Windows module is entered as Windows callers enter it: in the
// 32-bit host with the stack aligned to 4 bytes only (the call is made with
// the stack pointer 4 bytes past a 16-byte boundary, so a module that
// assumes more fails here and not in Layout), in the x86-64 host by the
// Windows x64 calling convention. Other modules are called directly.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#if (defined(__i386__) || defined(__x86_64__)) && defined(__linux__) && defined(__GNUC__)
#define HOST_RUNS_WINDOWS_MODULES 1
#else
#define HOST_RUNS_WINDOWS_MODULES 0
#endif

// In the x86-64 host a Windows module also calls the host by another
// convention than the host's own: what the host hands it to call is given
// as Windows x64 entry points (windows_entries.h).
#if HOST_RUNS_WINDOWS_MODULES && defined(__x86_64__)
#define HOST_GIVES_WINDOWS_X64_ENTRIES 1
#else
#define HOST_GIVES_WINDOWS_X64_ENTRIES 0
#endif

namespace host {

namespace detail {

#if HOST_RUNS_WINDOWS_MODULES
// How code of a Windows module is entered. The host owns this record; the
// loader fills it with the Windows module runner's gate, so this header
// names nothing of the runner.
struct WindowsCallGate {
    bool (*isWindowsCode)(std::uintptr_t address);
    // Calls `function` with `count` word-sized arguments, as a Windows
    // caller would, and gives what it left in EAX (RAX).
    std::uintptr_t (*call)(std::uintptr_t function, const std::uintptr_t *arguments, std::uint32_t count);
};
extern const WindowsCallGate windowsCallGate;

// Every argument a module's callbacks take is an integer or a pointer: each
// travels as one word (an int widened, of which the callee reads the low half).
template <typename T>
std::uintptr_t asWord(T value) {
    static_assert((std::is_pointer_v<T> && sizeof(T) == sizeof(std::uintptr_t)) ||
                      (std::is_integral_v<T> && sizeof(T) <= sizeof(std::uintptr_t)),
                  "a Windows module takes integers and pointers");
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<std::uintptr_t>(value);
    else
        return static_cast<std::uintptr_t>(value);
}

template <typename R>
R fromWord(std::uintptr_t word) {
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(word);
    else {
        static_assert(std::is_integral_v<R> && sizeof(R) <= sizeof(std::uintptr_t),
                      "a Windows module gives an integer or a pointer");
        return static_cast<R>(word);
    }
}
#endif

} // namespace detail

// True when `function` is code of a Windows module, which callModule enters
// through the gate.
template <typename F>
bool isWindowsModuleCode(F *function) {
#if HOST_RUNS_WINDOWS_MODULES
    return function && detail::windowsCallGate.isWindowsCode(reinterpret_cast<std::uintptr_t>(function));
#else
    (void)function;
    return false;
#endif
}

template <typename R, typename... Parameters, typename... Arguments>
R callModule(R (*function)(Parameters...), Arguments &&...arguments) {
    static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument per parameter");
#if HOST_RUNS_WINDOWS_MODULES
    const auto address = reinterpret_cast<std::uintptr_t>(function);
    if (detail::windowsCallGate.isWindowsCode(address)) {
        const std::uintptr_t words[sizeof...(Parameters) + 1] = {
            detail::asWord<Parameters>(static_cast<Parameters>(std::forward<Arguments>(arguments)))..., 0};
        return detail::fromWord<R>(detail::windowsCallGate.call(address, words, sizeof...(Parameters)));
    }
#endif
    return function(std::forward<Arguments>(arguments)...);
}

} // namespace host
