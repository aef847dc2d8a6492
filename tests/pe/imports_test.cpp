// The host's KERNEL32.dll and msvcrt.dll where they do more than pass a call
// on: text conversion, semaphores, page protection, the locale, 16-bit wide
// strings. Called as a module calls them, by the address the import gets.
#include "pe/imports.h"
#include "pe/loaded_module.h"
#include "synthetic_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

#define WINAPI __attribute__((stdcall))
using Units = std::vector<std::uint16_t>;

template <typename F>
F kernel32(const char *name) {
    const void *f = host::pe::hostImplementation("KERNEL32.dll", name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F>(const_cast<void *>(f));
}
template <typename F>
F msvcrt(const char *name) {
    const void *f = host::pe::hostImplementation("msvcrt.dll", name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F>(const_cast<void *>(f));
}

// A loaded module sets up the thread block the last error lives in.
struct ImportsTest : ::testing::Test {
    void SetUp() override {
        std::string error;
        module = host::pe::LoadedModule::load(SyntheticModule().build(), error);
        ASSERT_TRUE(module) << error;
    }
    unsigned lastError() { return kernel32<unsigned(WINAPI *)()>("GetLastError")(); }
    std::unique_ptr<host::pe::LoadedModule> module;
};

TEST_F(ImportsTest, TextConvertsBetweenUtf8Latin1AndUtf16) {
    auto toWide = kernel32<int(WINAPI *)(unsigned, unsigned, const char *, int, std::uint16_t *, int)>(
        "MultiByteToWideChar");
    auto toBytes = kernel32<int(WINAPI *)(unsigned, unsigned, const std::uint16_t *, int, char *, int, const char *,
                                          int *)>("WideCharToMultiByte");
    const char utf8[] = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"; // a é € 😀
    const Units expected{0x61, 0xe9, 0x20ac, 0xd83d, 0xde00, 0};

    EXPECT_EQ(toWide(65001, 0, utf8, -1, nullptr, 0), 6); // the size asked for
    Units wide(6);
    ASSERT_EQ(toWide(65001, 0, utf8, -1, wide.data(), 6), 6);
    EXPECT_EQ(wide, expected);
    Units small(3);
    EXPECT_EQ(toWide(65001, 0, utf8, -1, small.data(), 3), 0);
    EXPECT_EQ(lastError(), 122u); // ERROR_INSUFFICIENT_BUFFER

    char back[16] = {};
    ASSERT_EQ(toBytes(65001, 0, wide.data(), -1, back, sizeof back, nullptr, nullptr), 11);
    EXPECT_STREQ(back, utf8);

    // The single-byte code page: each byte is its own code unit, and a unit
    // beyond it becomes the default character.
    int usedDefault = 0;
    ASSERT_EQ(toBytes(0, 0, wide.data(), 3, back, sizeof back, nullptr, &usedDefault), 3);
    EXPECT_EQ(std::string(back, 3), "a\xe9?");
    EXPECT_EQ(usedDefault, 1);
    Units latin(2);
    ASSERT_EQ(toWide(0, 0, "\xe9\xff", 2, latin.data(), 2), 2);
    EXPECT_EQ(latin, (Units{0xe9, 0xff}));
}

TEST_F(ImportsTest, SemaphoresCountAndRefuseWhatIsNotTheirs) {
    auto create = kernel32<void *(WINAPI *)(void *, int, int, const std::uint16_t *)>("CreateSemaphoreW");
    auto release = kernel32<int(WINAPI *)(void *, int, int *)>("ReleaseSemaphore");
    auto wait = kernel32<unsigned(WINAPI *)(void *, unsigned)>("WaitForSingleObject");
    auto close = kernel32<int(WINAPI *)(void *)>("CloseHandle");

    void *s = create(nullptr, 1, 2, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(wait(s, 1000), 0u);      // WAIT_OBJECT_0
    EXPECT_EQ(wait(s, 0), 0x102u);     // WAIT_TIMEOUT: nothing else could release it
    int previous = -1;
    EXPECT_EQ(release(s, 2, &previous), 1);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(release(s, 1, nullptr), 0); // past the maximum
    EXPECT_EQ(lastError(), 298u);         // ERROR_TOO_MANY_POSTS
    EXPECT_EQ(close(s), 1);
    EXPECT_EQ(close(s), 0); // closed already
    EXPECT_EQ(lastError(), 6u);
    int notAHandle = 0;
    EXPECT_EQ(release(&notAHandle, 1, nullptr), 0);
    EXPECT_EQ(create(nullptr, 3, 2, nullptr), nullptr); // more than the maximum
}

TEST_F(ImportsTest, PageProtectionFollowsTheSectionsAndChanges) {
    struct Information {
        std::uint32_t base, allocationBase, allocationProtect, size, state, protect, type;
    };
    auto query = kernel32<std::uint32_t(WINAPI *)(const void *, Information *, std::uint32_t)>("VirtualQuery");
    auto protect = kernel32<int(WINAPI *)(void *, std::uint32_t, unsigned, unsigned *)>("VirtualProtect");
    auto *code = reinterpret_cast<unsigned char *>(module->base() + SyntheticModule::textRva);
    Information info{};
    ASSERT_EQ(query(code + 5, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.base, reinterpret_cast<std::uintptr_t>(code));
    EXPECT_EQ(info.allocationBase, module->base());
    EXPECT_EQ(info.size, 0x1000u);
    EXPECT_EQ(info.protect, 0x20u); // PAGE_EXECUTE_READ

    unsigned old = 0;
    ASSERT_EQ(protect(code, 16, 0x40 /* PAGE_EXECUTE_READWRITE */, &old), 1);
    EXPECT_EQ(old, 0x20u);
    code[0x100] = 0xcc; // writable now
    query(code, &info, sizeof info);
    EXPECT_EQ(info.protect, 0x40u);
    EXPECT_EQ(protect(code, 16, 0x20, &old), 1);
    EXPECT_EQ(old, 0x40u);

    int local = 0;
    EXPECT_EQ(query(&local, &info, sizeof info), 0u); // not the module's
    EXPECT_EQ(protect(code, 0x10000, 0x04, &old), 0);  // past the image
}

TEST_F(ImportsTest, TheRuntimeAnswersAsWindowsWould) {
    auto setlocale = msvcrt<char *(*)(int, const char *)>("setlocale");
    EXPECT_STREQ(setlocale(0, nullptr), "C");
    EXPECT_STREQ(setlocale(4, "C"), "C");
    EXPECT_EQ(setlocale(2, "German_Germany.1252"), nullptr);
    EXPECT_EQ(setlocale(6, nullptr), nullptr); // msvcrt has categories 0 to 5

    auto localeconv = msvcrt<const char *const *(*)()>("localeconv");
    EXPECT_STREQ(localeconv()[0], "."); // the decimal point

    const std::uint16_t wide[] = {0x41, 0x20ac, 0x42, 0};
    EXPECT_EQ(msvcrt<std::size_t (*)(const std::uint16_t *)>("wcslen")(wide), 3u);

    // A stream is known by its place in _iob; the third is stderr, and any
    // other record is not a stream the module may write.
    auto *iob = static_cast<unsigned char *>(const_cast<void *>(host::pe::hostImplementation("msvcrt.dll", "_iob")));
    auto fputs = msvcrt<int (*)(const char *, void *)>("fputs");
    EXPECT_GE(fputs("", iob + 2 * 32), 0);
    EXPECT_EQ(fputs("x", iob + 5 * 32), -1);
    EXPECT_EQ(*msvcrt<int *(*)()>("_errno")(), 9); // EBADF
}

} // namespace
