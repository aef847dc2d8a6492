// module_call.h: the one way the host calls into a module's code: its
// startup and shutdown, the activation, every tool callback, and the
// handlers and close callbacks of its panels.
//
// Code of a 32-bit Windows module is entered as Windows callers enter it,
// with the stack aligned to 4 bytes only: the call is made with the stack
// pointer 4 bytes past a 16-byte boundary, so a module that assumes more
// fails here and not in Layout. Other modules are called directly.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__i386__) && defined(__linux__) && defined(__GNUC__)
#define HOST_RUNS_WINDOWS_MODULES 1
#else
#define HOST_RUNS_WINDOWS_MODULES 0
#endif

namespace host {

namespace detail {

#if HOST_RUNS_WINDOWS_MODULES
// How code of a Windows module is entered. The host owns this record; the
// loader fills it with the Windows module runner's gate, so this header
// names nothing of the runner.
struct WindowsCallGate {
    bool (*isWindowsCode)(std::uintptr_t address);
    // Calls `function` with `count` 32-bit arguments, as a Windows caller
    // would, and gives what it left in EAX.
    std::uint32_t (*call)(std::uintptr_t function, const std::uint32_t *arguments, std::uint32_t count);
};
extern const WindowsCallGate windowsCallGate;

template <typename T>
std::uint32_t asWord(T value) {
    static_assert(sizeof(T) == 4 && (std::is_pointer_v<T> || std::is_integral_v<T>),
                  "a Windows module takes 32-bit integers and pointers");
    if constexpr (std::is_pointer_v<T>)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint32_t>(value);
}

template <typename R>
R fromWord(std::uint32_t word) {
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<std::uintptr_t>(word));
    else {
        static_assert(std::is_integral_v<R> && sizeof(R) <= 4, "a Windows module gives a 32-bit integer or pointer");
        return static_cast<R>(word);
    }
}
#endif

} // namespace detail

template <typename R, typename... Parameters, typename... Arguments>
R callModule(R (*function)(Parameters...), Arguments &&...arguments) {
    static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument per parameter");
#if HOST_RUNS_WINDOWS_MODULES
    const auto address = reinterpret_cast<std::uintptr_t>(function);
    if (detail::windowsCallGate.isWindowsCode(address)) {
        const std::uint32_t words[sizeof...(Parameters) + 1] = {
            detail::asWord<Parameters>(static_cast<Parameters>(std::forward<Arguments>(arguments)))..., 0};
        return detail::fromWord<R>(detail::windowsCallGate.call(address, words, sizeof...(Parameters)));
    }
#endif
    return function(std::forward<Arguments>(arguments)...);
}

} // namespace host
