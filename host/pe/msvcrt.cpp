// msvcrt.cpp: the host's msvcrt.dll, the C runtime functions and data the
// static GCC and C++ runtimes of a module import: memory, strings, the
// standard streams, the startup tables, errno, the locale queries and the
// ways a runtime stops a program. On 32-bit x86 all of them use the cdecl
// convention; on x86-64 the Windows x64 one (ms_abi).
//
// Where Windows differs from the host's C library, the Windows meaning is
// kept: a wide character has 16 bits, a FILE is msvcrt's 32-byte record
// (only the three standard streams exist), the locale categories are
// numbered 0 to 5, and errno is the module's own.
#include "pe/imports.h"
#include "pe/call_gate.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#define CRTAPI __attribute__((ms_abi))
#else
#define CRTAPI
#endif

namespace host::pe {

namespace {

using WCHAR = std::uint16_t;

// ---- data ------------------------------------------------------------------------

// The largest number of bytes of a character in the current code page,
// which is single-byte.
int mbCurMax = 1;

// msvcrt's FILE records (32 bytes; 48 on x86-64) for stdin, stdout, stderr
// and the 17 other slots a program could open; a module finds stderr at
// _iob[2] (__iob_func()[2] on x86-64). Their contents are never read: a
// stream is known by its address.
constexpr int streamSlots = 20;
unsigned char iob[streamSlots][sizeof(void *) == 8 ? 48 : 32];

FILE *hostStream(const void *stream) {
    if (stream == iob[0])
        return stdin;
    if (stream == iob[1])
        return stdout;
    if (stream == iob[2])
        return stderr;
    return nullptr;
}

int moduleErrno = 0;
constexpr int badFileNumber = 9;     // EBADF
constexpr int outOfMemory = 12;      // ENOMEM
constexpr int invalidArgument = 22;  // EINVAL

// ---- startup and stopping ----------------------------------------------------------

using Initializer = void (*)();

// Calls each initializer of [begin, end) that is set, in order: the
// runtime's own and then the C++ constructors of static objects.
void CRTAPI initTerm(Initializer *begin, Initializer *end) {
    for (Initializer *at = begin; at && at < end; ++at)
        if (*at)
            callWindowsCode(reinterpret_cast<std::uintptr_t>(*at), nullptr, 0);
}

#if defined(__x86_64__)
// The x86-64 runtime asks for the locale's data through functions. Code
// page 0: the "C" locale.
unsigned CRTAPI codePage() { return 0; }
int CRTAPI mbCurMaxOf() { return mbCurMax; }
void *CRTAPI iobOf() { return iob; }
#endif

using MathErrorHandler = int (*)(void *);
MathErrorHandler mathErrorHandler = nullptr;
// The host's maths never calls it: the module's maths is its own.
void CRTAPI setUserMathError(MathErrorHandler handler) { mathErrorHandler = handler; }

[[noreturn]] void CRTAPI runtimeErrorExit(int code) {
    std::fprintf(stderr, "toolhost: the module stopped with C runtime error R60%02d\n", code);
    std::abort();
}

[[noreturn]] void CRTAPI assertFailed(const char *message, const char *file, unsigned line) {
    std::fprintf(stderr, "toolhost: the module's assertion failed: %s, file %s, line %u\n", message ? message : "?",
                 file ? file : "?", line);
    std::abort();
}

[[noreturn]] void CRTAPI abortShim() {
    std::fprintf(stderr, "toolhost: the module called abort()\n");
    std::abort();
}

// One thread: the runtime's locks are never contended.
void CRTAPI lock(int) {}
void CRTAPI unlock(int) {}

int *CRTAPI errnoLocation() { return &moduleErrno; }

// ---- memory -----------------------------------------------------------------------

void *allocated(void *p) {
    if (!p)
        moduleErrno = outOfMemory;
    return p;
}
void *CRTAPI mallocShim(std::size_t size) { return allocated(std::malloc(size)); }
void *CRTAPI callocShim(std::size_t count, std::size_t size) { return allocated(std::calloc(count, size)); }
void *CRTAPI reallocShim(void *p, std::size_t size) { return size == 0 ? (std::free(p), nullptr) : allocated(std::realloc(p, size)); }
void CRTAPI freeShim(void *p) { std::free(p); }

void *CRTAPI memchrShim(const void *s, int c, std::size_t n) { return const_cast<void *>(std::memchr(s, c, n)); }
int CRTAPI memcmpShim(const void *a, const void *b, std::size_t n) { return std::memcmp(a, b, n); }
void *CRTAPI memcpyShim(void *to, const void *from, std::size_t n) { return std::memcpy(to, from, n); }
void *CRTAPI memmoveShim(void *to, const void *from, std::size_t n) { return std::memmove(to, from, n); }
void *CRTAPI memsetShim(void *to, int c, std::size_t n) { return std::memset(to, c, n); }

// ---- strings ------------------------------------------------------------------------

int CRTAPI atoiShim(const char *text) { return std::atoi(text); }
char *CRTAPI strchrShim(const char *s, int c) { return const_cast<char *>(std::strchr(s, c)); }
int CRTAPI strcmpShim(const char *a, const char *b) { return std::strcmp(a, b); }
int CRTAPI strncmpShim(const char *a, const char *b, std::size_t n) { return std::strncmp(a, b, n); }
std::size_t CRTAPI strlenShim(const char *s) { return std::strlen(s); }
// The numbers 1 to 34 name the same errors in both runtimes.
char *CRTAPI strerrorShim(int error) { return std::strerror(error); }

std::size_t CRTAPI wcslenShim(const WCHAR *s) {
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// ---- the standard streams ------------------------------------------------------------

int CRTAPI fputcShim(int c, void *stream) {
    FILE *to = hostStream(stream);
    if (!to) {
        moduleErrno = badFileNumber;
        return EOF;
    }
    return std::fputc(c, to);
}

int CRTAPI fputsShim(const char *text, void *stream) {
    FILE *to = hostStream(stream);
    if (!to) {
        moduleErrno = badFileNumber;
        return EOF;
    }
    return std::fputs(text, to);
}

std::size_t CRTAPI fwriteShim(const void *data, std::size_t size, std::size_t count, void *stream) {
    FILE *to = hostStream(stream);
    if (!to) {
        moduleErrno = badFileNumber;
        return 0;
    }
    return std::fwrite(data, size, count, to);
}

#if defined(__i386__)
// On 32-bit x86 both runtimes pass the variable arguments the same way: a
// pointer to them on the caller's stack.
int CRTAPI vfprintfShim(void *stream, const char *format, va_list arguments) {
    FILE *to = hostStream(stream);
    if (!to) {
        moduleErrno = badFileNumber;
        return -1;
    }
    return std::vfprintf(to, format, arguments);
}
#else
// On x86-64 a Windows caller's va_list is a pointer to its arguments, 8
// bytes each (a double as its bits), and the host's is another record: each
// conversion is formatted here with its argument taken from the list.
int formatOne(FILE *to, const std::string &directive, char type, const std::uint64_t *&argument, bool wide) {
    const std::uint64_t word = *argument++;
    switch (type) {
    case 'd':
    case 'i': return std::fprintf(to, (directive + "ll" + type).c_str(), static_cast<long long>(word));
    case 'u':
    case 'x':
    case 'X':
    case 'o': return std::fprintf(to, (directive + "ll" + type).c_str(), static_cast<unsigned long long>(word));
    case 'c': return std::fprintf(to, (directive + 'c').c_str(), static_cast<int>(word & 0xff));
    case 'p': return std::fprintf(to, (directive + 'p').c_str(), reinterpret_cast<void *>(word));
    case 's': {
        std::string text = word ? "" : "(null)";
        if (word && wide)
            for (auto *c = reinterpret_cast<const WCHAR *>(word); *c; ++c)
                text += *c < 0x80 ? static_cast<char>(*c) : '?';
        else if (word)
            text = reinterpret_cast<const char *>(word);
        return std::fprintf(to, (directive + 's').c_str(), text.c_str());
    }
    default: { // f, F, e, E, g, G, a, A
        double value;
        std::memcpy(&value, &word, sizeof value);
        return std::fprintf(to, (directive + type).c_str(), value);
    }
    }
}

int CRTAPI vfprintfShim(void *stream, const char *format, const std::uint64_t *arguments) {
    FILE *to = hostStream(stream);
    if (!to || !format) {
        moduleErrno = to ? invalidArgument : badFileNumber;
        return -1;
    }
    int written = 0;
    for (const char *p = format; *p;) {
        if (*p != '%' || p[1] == '%') {
            std::fputc(*p, to);
            p += *p == '%' ? 2 : 1;
            ++written;
            continue;
        }
        // %[flags][width][.precision][length]type; a * takes an int argument.
        std::string directive = "%";
        ++p;
        while (*p && std::strchr("-+ #0", *p))
            directive += *p++;
        for (int part = 0; part < 2; ++part) {
            if (*p == '*') {
                directive += std::to_string(static_cast<int>(*arguments++));
                ++p;
            }
            while (*p >= '0' && *p <= '9')
                directive += *p++;
            if (part == 0 && *p == '.')
                directive += *p++;
            else
                break;
        }
        bool wide = false;
        while (*p && std::strchr("hlLwIzjt3246", *p))
            wide = wide || *p == 'l' || *p == 'w', ++p;
        const char type = *p;
        if (!type || !std::strchr("diuxXocpsfFeEgGaA", type)) {
            written += std::fprintf(to, "%s", directive.c_str()); // not a conversion: shown as written
            continue;
        }
        ++p;
        const int n = formatOne(to, directive, type, arguments, wide);
        if (n < 0)
            return -1;
        written += n;
    }
    return written;
}
#endif

// A module cannot open a file (it imports no function that would), so the
// only descriptors it could name are the host's own: they are not its to
// read or close.
int CRTAPI readShim(int, void *, unsigned) {
    moduleErrno = badFileNumber;
    return -1;
}
int CRTAPI closeShim(int) {
    moduleErrno = badFileNumber;
    return -1;
}

// ---- locale: always "C" ------------------------------------------------------------------

// struct lconv as msvcrt lays it out: ten strings, then eight chars.
struct LocaleConventions {
    const char *decimalPoint, *thousandsSeparator, *grouping, *internationalCurrency, *currency;
    const char *monetaryDecimalPoint, *monetaryThousandsSeparator, *monetaryGrouping, *positiveSign, *negativeSign;
    char internationalFractionDigits, fractionDigits, positiveCurrencyFirst, positiveSeparated;
    char negativeCurrencyFirst, negativeSeparated, positiveSignPosition, negativeSignPosition;
};
constexpr char none = 127; // CHAR_MAX: not available
LocaleConventions cLocale{".", "", "", "", "", "", "", "", "", "", none, none, none, none, none, none, none, none};

LocaleConventions *CRTAPI localeconvShim() { return &cLocale; }

// Categories LC_ALL (0) to LC_TIME (5). A query, or asking for "C" or the
// default locale, gives "C"; any other locale is not available.
char *CRTAPI setlocaleShim(int category, const char *locale) {
    static char c[] = "C";
    if (category < 0 || category > 5) {
        moduleErrno = invalidArgument;
        return nullptr;
    }
    if (!locale || std::strcmp(locale, "C") == 0 || locale[0] == '\0')
        return c;
    return nullptr;
}

#define EXPORT(name, function) {name, reinterpret_cast<const void *>(&function)}
const HostExport exports[] = {
    EXPORT("__mb_cur_max", mbCurMax),
    EXPORT("__setusermatherr", setUserMathError),
#if defined(__x86_64__)
    EXPORT("___lc_codepage_func", codePage),
    EXPORT("___mb_cur_max_func", mbCurMaxOf),
    EXPORT("__iob_func", iobOf),
#endif
    EXPORT("_amsg_exit", runtimeErrorExit),
    EXPORT("_assert", assertFailed),
    EXPORT("_close", closeShim),
    EXPORT("_errno", errnoLocation),
    EXPORT("_initterm", initTerm),
    EXPORT("_iob", iob),
    EXPORT("_lock", lock),
    EXPORT("_read", readShim),
    EXPORT("_unlock", unlock),
    EXPORT("abort", abortShim),
    EXPORT("atoi", atoiShim),
    EXPORT("calloc", callocShim),
    EXPORT("fputc", fputcShim),
    EXPORT("fputs", fputsShim),
    EXPORT("free", freeShim),
    EXPORT("fwrite", fwriteShim),
    EXPORT("localeconv", localeconvShim),
    EXPORT("malloc", mallocShim),
    EXPORT("memchr", memchrShim),
    EXPORT("memcmp", memcmpShim),
    EXPORT("memcpy", memcpyShim),
    EXPORT("memmove", memmoveShim),
    EXPORT("memset", memsetShim),
    EXPORT("realloc", reallocShim),
    EXPORT("setlocale", setlocaleShim),
    EXPORT("strchr", strchrShim),
    EXPORT("strcmp", strcmpShim),
    EXPORT("strerror", strerrorShim),
    EXPORT("strlen", strlenShim),
    EXPORT("strncmp", strncmpShim),
    EXPORT("vfprintf", vfprintfShim),
    EXPORT("wcslen", wcslenShim),
};
#undef EXPORT

} // namespace

const HostExport *msvcrtExports(std::size_t &count) {
    count = std::size(exports);
    return exports;
}

} // namespace host::pe
