// kernel32.cpp: the host's KERNEL32.dll, the functions the C and C++
// runtimes linked into a module call: critical sections, semaphores, TLS
// slots, the last error, module handles, page protection and text
// conversion. On 32-bit x86 all of them use the stdcall convention (they
// pop their own arguments); on x86-64 the Windows x64 one (ms_abi).
#include "pe/image.h"
#include "pe/imports.h"
#include "pe/loaded_module.h"
#include "pe/thread_block.h"

#include <strings.h>
#include <sys/mman.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace host::pe {

namespace {

#if defined(__i386__)
// On 32-bit x86 each function pops its own arguments, as a module's callers expect of KERNEL32;
// the host's own calling convention would leave them on the stack.
#define WINAPI __attribute__((stdcall))
#else
// On x86-64 the module passes arguments in RCX, RDX, R8 and R9 and reserves shadow space, so every
// function is built for the Windows x64 convention instead of the System V one.
#define WINAPI __attribute__((ms_abi))
#endif

using BOOL = int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned;
using WCHAR = std::uint16_t;
using HANDLE = void *;

constexpr DWORD errorInvalidHandle = 6;
constexpr DWORD errorInvalidParameter = 87;
constexpr DWORD errorInsufficientBuffer = 122;
constexpr DWORD errorModuleNotFound = 126;
constexpr DWORD errorProcedureNotFound = 127;
constexpr DWORD errorTooManyPosts = 298;
// WaitForSingleObject answers with waitObject0 when it takes a count and with waitTimeout when it
// cannot; infinite is the timeout that means never give up.
constexpr DWORD waitObject0 = 0;
constexpr DWORD waitTimeout = 0x102;
constexpr DWORD infinite = 0xffffffffu;
constexpr DWORD tlsOutOfIndexes = 0xffffffffu;
constexpr UINT codePageUtf8 = 65001;

// ---- critical sections: one thread never waits --------------------------------

// CRITICAL_SECTION as Windows lays it out (24 bytes; 40 on x86-64).
struct CriticalSection {
    void *debugInfo;
    LONG lockCount;
    LONG recursionCount;
    HANDLE owningThread;
    HANDLE lockSemaphore;
    std::uintptr_t spinCount;
};

// A lock count of -1 means no one holds the section; each Enter raises it by one, so it stays one
// below the recursion count.
void WINAPI InitializeCriticalSection(CriticalSection *section) {
    if (section)
        *section = {nullptr, -1, 0, nullptr, nullptr, 0};
}

void WINAPI DeleteCriticalSection(CriticalSection *section) {
    if (section)
        *section = {};
}

// Entering always succeeds at once because no other thread can hold the section; nesting only
// counts up.
void WINAPI EnterCriticalSection(CriticalSection *section) {
    if (!section)
        return;
    ++section->lockCount;
    ++section->recursionCount;
    // The owner is recorded as the thread's id cast to a handle, as Windows stores it.
    section->owningThread = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(threadId()));
}

void WINAPI LeaveCriticalSection(CriticalSection *section) {
    // Leaving a section that is not entered changes nothing, so the counts never go below their
    // initial values.
    if (!section || section->recursionCount <= 0)
        return;
    --section->lockCount;
    if (--section->recursionCount == 0)
        section->owningThread = nullptr;
}

// ---- semaphores ------------------------------------------------------------------

// A semaphore is a kernel object on Windows, not memory of the C heap: the
// host keeps its records in pages of their own, so a module that leaves one
// open (the static GCC runtime leaves one per load) shows as what it is in
// Layout, a handle left open, and not as heap growth.
struct Semaphore {
    // A record is open while its handle is in use; closed records are reused by newSemaphore.
    LONG count, maximum;
    bool open;
};
struct SemaphorePage {
    SemaphorePage *next;
    // As many records as fit beside the link in one 4096-byte page: 340 of 12 bytes on x86-64, 341
    // on 32-bit x86.
    Semaphore records[(4096 - sizeof(void *)) / sizeof(Semaphore)];
};
static_assert(sizeof(SemaphorePage) <= 4096);
SemaphorePage *semaphorePages = nullptr;

// The open semaphore a handle names, or null for any other handle.
Semaphore *semaphoreOf(HANDLE handle) {
    // A handle is the address of its record, so it is looked up by which page's record array
    // contains it.
    const auto at = reinterpret_cast<std::uintptr_t>(handle);
    for (SemaphorePage *page = semaphorePages; page; page = page->next) {
        const auto first = reinterpret_cast<std::uintptr_t>(page->records);
        // The address must be the exact start of a record; one pointing into the middle of a
        // record, or into the link, is not a handle.
        if (at >= first && at < first + sizeof page->records && (at - first) % sizeof(Semaphore) == 0) {
            Semaphore *s = reinterpret_cast<Semaphore *>(at);
            return s->open ? s : nullptr;
        }
    }
    return nullptr;
}

Semaphore *newSemaphore() {
    // A closed record in any page is reused before another page is mapped, so pages grow only with
    // the number open at once.
    for (SemaphorePage *page = semaphorePages; page; page = page->next)
        for (Semaphore &s : page->records)
            if (!s.open)
                return &s;
    void *memory = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // The new page goes at the front of the list, and its records start zeroed, so all are closed
    // until handed out.
    auto *page = new (memory) SemaphorePage{semaphorePages, {}};
    semaphorePages = page;
    return &page->records[0];
}

HANDLE WINAPI CreateSemaphoreW(void * /*attributes*/, LONG initial, LONG maximum, const WCHAR * /*name*/) {
    // The attributes and the name are ignored: named semaphores are not shared with anything.
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        lastError() = errorInvalidParameter;
        return nullptr;
    }
    Semaphore *s = newSemaphore();
    if (!s) {
        lastError() = 8; // ERROR_NOT_ENOUGH_MEMORY
        return nullptr;
    }
    *s = {initial, maximum, true};
    return s;
}

BOOL WINAPI ReleaseSemaphore(HANDLE handle, LONG count, LONG *previous) {
    Semaphore *s = semaphoreOf(handle);
    // A bad handle reports an invalid handle; a good handle with a count of zero or less reports
    // an invalid parameter.
    if (!s || count <= 0) {
        lastError() = s ? errorInvalidParameter : errorInvalidHandle;
        return 0;
    }
    // Comparing against the room left avoids overflowing the count: with a maximum of 1 and a
    // count of 1, releasing 1 finds 1 > 0 and fails.
    if (count > s->maximum - s->count) {
        lastError() = errorTooManyPosts;
        return 0;
    }
    if (previous)
        *previous = s->count;
    s->count += count;
    return 1;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // Only semaphores are waitable here; any other handle fails.
    Semaphore *s = semaphoreOf(handle);
    if (!s) {
        lastError() = errorInvalidHandle;
        return 0xffffffffu; // WAIT_FAILED
    }
    if (s->count > 0) {
        --s->count;
        return waitObject0;
    }
    if (milliseconds != infinite)
        return waitTimeout; // nothing else runs that could release it
    // A wait that could never end stops the host with a message instead of hanging it.
    std::fprintf(stderr, "toolhost: the module waits forever on a semaphore no other thread can release\n");
    std::abort();
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    Semaphore *s = semaphoreOf(handle);
    if (!s) {
        lastError() = errorInvalidHandle;
        return 0;
    }
    // The record stays in its page, marked closed; the page itself is never unmapped.
    s->open = false;
    return 1;
}

// ---- the thread ------------------------------------------------------------------

DWORD WINAPI GetCurrentThreadId() { return threadId(); }
DWORD WINAPI GetLastError() { return lastError(); }
void WINAPI SetLastError(DWORD error) { lastError() = error; }

void WINAPI Sleep(DWORD milliseconds) {
    // The milliseconds split into seconds and nanoseconds: 1500 gives 1 second and 500000000
    // nanoseconds.
    timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time still left into delay, so the loop sleeps only for
    // the rest.
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// Which TLS indexes TlsAlloc has handed out; static, so all start free.
bool tlsUsed[tlsSlotCount];

DWORD WINAPI TlsAlloc() {
    for (int i = 0; i < tlsSlotCount; ++i)
        if (!tlsUsed[i]) {
            tlsUsed[i] = true;
            // A freshly allocated index reads as null until the module sets it.
            tlsSlots()[i] = 0;
            return static_cast<DWORD>(i);
        }
    // When every slot is taken the Windows failure value is returned, with the last error left as
    // it was.
    return tlsOutOfIndexes;
}

BOOL WINAPI TlsFree(DWORD index) {
    if (index >= tlsSlotCount || !tlsUsed[index]) {
        lastError() = errorInvalidParameter;
        return 0;
    }
    tlsUsed[index] = false;
    tlsSlots()[index] = 0;
    return 1;
}

void *WINAPI TlsGetValue(DWORD index) {
    if (index >= tlsSlotCount) {
        lastError() = errorInvalidParameter;
        return nullptr;
    }
    // The last error is cleared so a caller can tell a stored null from a failure.
    lastError() = 0;
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(tlsSlots()[index]));
}

BOOL WINAPI TlsSetValue(DWORD index, void *value) {
    if (index >= tlsSlotCount) {
        lastError() = errorInvalidParameter;
        return 0;
    }
    tlsSlots()[index] = reinterpret_cast<std::uintptr_t>(value);
    return 1;
}

// ---- libraries -------------------------------------------------------------------

// "KERNEL32", "kernel32.dll", ... name one of the host's libraries.
const void *libraryNamed(const std::string &name) {
    // A name matches with or without ".dll", in any case: for "KERNEL32.dll" the stem is 8
    // characters, so "kernel32" also matches.
    auto is = [&](const char *library) {
        const std::size_t stem = std::strlen(library) - 4; // without ".dll"
        return strcasecmp(name.c_str(), library) == 0 ||
               (name.size() == stem && strncasecmp(name.c_str(), library, stem) == 0);
    };
    if (is(kernel32Name))
        return kernel32Handle();
    if (is(msvcrtName))
        return msvcrtHandle();
    return nullptr;
}

std::string narrow(const WCHAR *text) {
    std::string out;
    // Each UTF-16 unit below 0x80 becomes its byte; any other becomes '?', which matches no
    // library name. A null text gives an empty name.
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Only the two libraries are known by name. Without a name Windows gives
// the program's own handle; the host runs no Windows program, so there is
// none to give.
HANDLE moduleHandle(const char *name, bool given) {
    // A null name asks for the program's own module, which does not exist here.
    if (!given) {
        lastError() = errorModuleNotFound;
        return nullptr;
    }
    if (const void *library = libraryNamed(name))
        return const_cast<void *>(library);
    lastError() = errorModuleNotFound;
    return nullptr;
}

// A null name is passed on as not given; the empty string only keeps the pointer valid.
HANDLE WINAPI GetModuleHandleA(const char *name) { return moduleHandle(name ? name : "", name != nullptr); }
HANDLE WINAPI GetModuleHandleW(const WCHAR *name) { return moduleHandle(narrow(name).c_str(), name != nullptr); }
// Nothing beyond the two libraries is ever loaded.
HANDLE WINAPI LoadLibraryA(const char *name) { return GetModuleHandleA(name); }
HANDLE WINAPI LoadLibraryW(const WCHAR *name) { return GetModuleHandleW(name); }

BOOL WINAPI FreeLibrary(HANDLE handle) {
    // Freeing either library always succeeds and does nothing, since they are never unloaded.
    if (handle == kernel32Handle() || handle == msvcrtHandle())
        return 1;
    lastError() = errorInvalidHandle;
    return 0;
}

void *WINAPI GetProcAddress(HANDLE handle, const char *name) {
    // A name below 64 KiB is an export number; the host's libraries have none.
    const bool byName = reinterpret_cast<std::uintptr_t>(name) >= 0x10000;
    // The handle maps back to its library's name, which hostImplementation looks up.
    const char *library = handle == kernel32Handle() ? kernel32Name : handle == msvcrtHandle() ? msvcrtName : nullptr;
    if (!library) {
        lastError() = errorInvalidHandle;
        return nullptr;
    }
    // A lookup by export number always fails with procedure not found.
    const void *found = byName ? hostImplementation(library, name) : nullptr;
    if (!found)
        lastError() = errorProcedureNotFound;
    return const_cast<void *>(found);
}

// ---- pages ---------------------------------------------------------------------------

// MEMORY_BASIC_INFORMATION as Windows lays it out: 28 bytes on 32-bit x86,
// 48 on x86-64.
struct MemoryInformation {
    // On x86-64 the partition field brings the layout to 44 bytes, which alignment pads to 48; on
    // 32-bit x86 seven 4-byte fields give 28.
    std::uintptr_t baseAddress, allocationBase;
    std::uint32_t allocationProtect;
#if defined(__x86_64__)
    std::uint32_t partition;
#endif
    std::uintptr_t regionSize;
    std::uint32_t state, protect, type;
};
static_assert(sizeof(MemoryInformation) == (sizeof(void *) == 8 ? 48 : 28));
constexpr std::uint32_t memoryCommitted = 0x1000;
constexpr std::uint32_t memoryImage = 0x1000000;

std::size_t WINAPI VirtualQuery(const void *address, MemoryInformation *out, std::size_t length) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // Only addresses inside a loaded module are answered; any other address, or a buffer too
    // small, fails with nothing written.
    LoadedModule *module = moduleContaining(at);
    if (!module || !out || length < sizeof(MemoryInformation)) {
        lastError() = errorInvalidParameter;
        return 0;
    }
    std::uintptr_t start = 0;
    std::uint32_t size = 0;
    // The region is the run of pages with the same protection, from the page holding the address
    // to the end of that run.
    const std::uint32_t protection = module->protectionAt(at, start, size);
    *out = MemoryInformation{};
    out->baseAddress = start;
    out->allocationBase = module->base();
    out->allocationProtect = 0x80; // execute, write, copy
    out->regionSize = size;
    out->state = memoryCommitted;
    out->protect = protection;
    out->type = memoryImage;
    return sizeof(MemoryInformation);
}

BOOL WINAPI VirtualProtect(void *address, std::size_t size, DWORD protection, DWORD *previous) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    LoadedModule *module = moduleContaining(at);
    // LoadedModule::protect gives 0 on failure, which no Windows protection equals, so 0 serves as
    // the failure signal; a size over 4 GiB, an address outside every module or a null previous
    // also fails.
    const std::uint32_t old =
        module && previous && size <= 0xffffffffu ? module->protect(at, static_cast<std::uint32_t>(size), protection) : 0;
    if (old == 0) {
        lastError() = errorInvalidParameter;
        return 0;
    }
    *previous = old;
    return 1;
}

// ---- text: the host's code page is single-byte (Latin-1), and UTF-8 --------------

BOOL WINAPI IsDBCSLeadByteEx(UINT, unsigned char) { return 0; }

// Decodes one UTF-8 sequence from [text, end); a malformed one gives
// U+FFFD and consumes one byte.
char32_t decodeUtf8(const unsigned char *&text, const unsigned char *end) {
    const unsigned char lead = *text++;
    if (lead < 0x80)
        return lead;
    // The lead byte gives how many continuation bytes follow: 1, 2 or 3; -1 marks a lead that
    // cannot begin a sequence.
    const int more = lead >= 0xf0 && lead < 0xf5 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc2 && lead < 0xe0 ? 1 : -1;
    // A sequence cut short by the end gives U+FFFD with only the lead consumed.
    if (more < 0 || end - text < more)
        return 0xfffd;
    // The mask keeps the lead's payload bits: 0x1f for one more byte, 0x0f for two, 0x07 for
    // three. For C3 A9 the result is 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = lead & (0x3f >> more);
    for (int i = 0; i < more; ++i) {
        // A byte that is not a continuation ends the sequence early; text still points just past
        // the lead, so that byte is decoded next.
        if ((text[i] & 0xc0) != 0x80)
            return 0xfffd;
        c = c << 6 | (text[i] & 0x3f);
    }
    text += more;
    return c;
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD, const char *bytes, int byteCount, WCHAR *out, int outCount) {
    // A count of 0 is invalid; -1 means the text ends at its null, which is then converted too.
    if (!bytes || byteCount == 0 || byteCount < -1 || outCount < 0) {
        lastError() = errorInvalidParameter;
        return 0;
    }
    const auto *text = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = text + (byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount));
    int written = 0;
    auto put = [&](WCHAR unit) {
        // An output count of 0 only measures: nothing is written, and the answer is the number of
        // units needed.
        if (outCount != 0 && written == outCount)
            return false;
        if (outCount != 0)
            out[written] = unit;
        ++written;
        return true;
    };
    while (text < end) {
        // Any code page other than UTF-8 is taken as Latin-1: each byte is the code point it
        // holds.
        char32_t c = codePage == codePageUtf8 ? decodeUtf8(text, end) : *text++;
        if (c >= 0x10000) {
            c -= 0x10000;
            // Code points past U+FFFF become a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
            if (!put(static_cast<WCHAR>(0xd800 + (c >> 10))) || !put(static_cast<WCHAR>(0xdc00 + (c & 0x3ff)))) {
                lastError() = errorInsufficientBuffer;
                return 0;
            }
        } else if (!put(static_cast<WCHAR>(c))) {
            lastError() = errorInsufficientBuffer;
            return 0;
        }
    }
    // The count includes the terminating null when the byte count was -1.
    return written;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, const WCHAR *units, int unitCount, char *out, int outCount,
                               const char *defaultChar, BOOL *usedDefault) {
    if (!units || unitCount == 0 || unitCount < -1 || outCount < 0) {
        lastError() = errorInvalidParameter;
        return 0;
    }
    std::size_t count = static_cast<std::size_t>(unitCount);
    if (unitCount == -1)
        for (count = 1; units[count - 1] != 0; ++count) {
        }
    if (usedDefault)
        *usedDefault = 0;
    int written = 0;
    auto put = [&](const unsigned char *bytes, int n) {
        // A whole sequence must fit, so the output never ends inside a multi-byte character.
        if (outCount != 0 && written + n > outCount)
            return false;
        if (outCount != 0)
            std::memcpy(out + written, bytes, static_cast<std::size_t>(n));
        written += n;
        return true;
    };
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600. A lone surrogate is encoded as it stands.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < count && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (units[++i] - 0xdc00);
        unsigned char bytes[4];
        int n = 0;
        if (codePage != codePageUtf8) {
            // In Latin-1 only code points below 0x100 have a byte; every other one becomes the
            // default character, '?' when none is given.
            if (c < 0x100)
                bytes[n++] = static_cast<unsigned char>(c);
            else {
                bytes[n++] = static_cast<unsigned char>(defaultChar ? *defaultChar : '?');
                if (usedDefault)
                    *usedDefault = 1;
            }
        } else if (c < 0x80) {
            bytes[n++] = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 11 bits: U+00E9 gives 0xC3 0xA9.
            bytes[n++] = static_cast<unsigned char>(0xc0 | c >> 6);
            bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            bytes[n++] = static_cast<unsigned char>(0xe0 | c >> 12);
            bytes[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3f));
            bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3f));
        } else {
            bytes[n++] = static_cast<unsigned char>(0xf0 | c >> 18);
            bytes[n++] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3f));
            bytes[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3f));
            bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3f));
        }
        if (!put(bytes, n)) {
            lastError() = errorInsufficientBuffer;
            return 0;
        }
    }
    return written;
}

#if defined(__x86_64__)
// ---- exceptions: what the x86-64 C++ runtime throws with --------------------------

// A C++ exception in a Windows x64 module is raised to the system, which
// walks the module's frames by its unwind tables. The host does not: the
// tools catch nothing but failed allocations, so a throw stops the host with
// what happened rather than unwinding wrongly.
[[noreturn]] void cannotUnwind(const char *what) {
    std::fprintf(stderr,
                 "toolhost: the module called %s: it raised an exception (a C++ throw or a failed check), and the "
                 "host does not unwind Windows x64 frames\n",
                 what);
    // The message is flushed before the abort so it is not lost.
    std::fflush(stderr);
    std::abort();
}

void WINAPI RaiseException(DWORD code, DWORD, DWORD, const std::uintptr_t *) {
    char what[48];
    // The exception code is shown in hex; the flags and arguments are not used.
    std::snprintf(what, sizeof what, "RaiseException(0x%08x)", static_cast<unsigned>(code));
    cannotUnwind(what);
}
void WINAPI RtlCaptureContext(void *) { cannotUnwind("RtlCaptureContext"); }
void *WINAPI RtlLookupFunctionEntry(std::uintptr_t, std::uintptr_t *, void *) { cannotUnwind("RtlLookupFunctionEntry"); }
void WINAPI RtlUnwindEx(void *, void *, void *, void *, void *, void *) { cannotUnwind("RtlUnwindEx"); }
void *WINAPI RtlVirtualUnwind(DWORD, std::uintptr_t, std::uintptr_t, void *, void *, void **, std::uintptr_t *, void *) {
    cannotUnwind("RtlVirtualUnwind");
}
#endif

#define EXPORT(name) {#name, reinterpret_cast<const void *>(&name)}
// The names each function is exported as, looked up by hostImplementation in a linear scan, so
// their order does not matter but their spelling must match the module's imports exactly.
const HostExport exports[] = {
    EXPORT(CloseHandle),
    EXPORT(CreateSemaphoreW),
    EXPORT(DeleteCriticalSection),
    EXPORT(EnterCriticalSection),
    EXPORT(FreeLibrary),
    EXPORT(GetCurrentThreadId),
    EXPORT(GetLastError),
    EXPORT(GetModuleHandleA),
    EXPORT(GetModuleHandleW),
    EXPORT(GetProcAddress),
    EXPORT(InitializeCriticalSection),
    EXPORT(IsDBCSLeadByteEx),
    EXPORT(LeaveCriticalSection),
    EXPORT(LoadLibraryA),
    EXPORT(LoadLibraryW),
    EXPORT(MultiByteToWideChar),
    EXPORT(ReleaseSemaphore),
#if defined(__x86_64__)
    EXPORT(RaiseException),
    EXPORT(RtlCaptureContext),
    EXPORT(RtlLookupFunctionEntry),
    EXPORT(RtlUnwindEx),
    EXPORT(RtlVirtualUnwind),
#endif
    EXPORT(SetLastError),
    EXPORT(Sleep),
    EXPORT(TlsAlloc),
    EXPORT(TlsFree),
    EXPORT(TlsGetValue),
    EXPORT(TlsSetValue),
    EXPORT(VirtualProtect),
    EXPORT(VirtualQuery),
    EXPORT(WaitForSingleObject),
    EXPORT(WideCharToMultiByte),
};
#undef EXPORT

} // namespace

const HostExport *kernel32Exports(std::size_t &count) {
    // The count comes from the array itself, so it follows whatever entries this build includes.
    count = std::size(exports);
    return exports;
}

} // namespace host::pe
