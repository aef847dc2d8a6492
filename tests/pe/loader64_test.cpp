// The x86-64 host and 64-bit Windows modules (PE32+), on the module written
// byte by byte: the reader, broken copies of it, the loader (imports,
// 64-bit relocations, thread storage and its callback), the gate's calling
// convention and thread block, and a module of the wrong kind.
#include "host.h"
#include "module_call.h"
#include "pe/image.h"
#include "pe/imports.h"
#include "pe/loaded_module.h"
#include "pe/thread_block.h"
#include "synthetic_module.h"
#include "synthetic_module64.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

using Bytes = std::vector<unsigned char>;
using M = SyntheticModule64;
using host::pe::LoadedModule;

// Copies sizeof(T) bytes out of a raw address through memcpy, so the address need not be aligned
// for T. It must be mapped.
template <typename T>
T valueAt(std::uintptr_t address) {
    T v;
    std::memcpy(&v, reinterpret_cast<const void *>(address), sizeof v);
    return v;
}

// Little-endian 16-bit write with no bounds check.
void put16(Bytes &f, std::uint32_t at, std::uint32_t v) {
    f[at] = v & 0xff;
    f[at + 1] = v >> 8 & 0xff;
}
// Little-endian 32-bit write, low byte first.
void put32(Bytes &f, std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        f[at + i] = v >> (8 * i) & 0xff;
}
// Little-endian 64-bit write: eight bytes, low byte first.
void put64(Bytes &f, std::uint32_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        f[at + i] = v >> (8 * i) & 0xff;
}

// Writes bytes to a file in the test temporary directory on construction, and removes it on
// destruction.
struct TempFile {
    TempFile(const Bytes &bytes, const char *name) : path(testing::TempDir() + name) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

// Keeps the module's preferred place taken while it lives.
struct TakenPlace {
    // MAP_FIXED_NOREPLACE takes exactly 64 KiB at base, or fails instead of replacing a mapping
    // already there. On failure, at is MAP_FAILED.
    explicit TakenPlace(std::uint64_t base)
        : at(mmap(reinterpret_cast<void *>(base), 0x10000, PROT_NONE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0)) {}
    // Unmaps only what was actually taken.
    ~TakenPlace() {
        if (at != MAP_FAILED)
            munmap(at, 0x10000);
    }
    void *at;
};

TEST(Pe64Image, ReadsTheSoundModule) {
    M m;
    const Bytes file = m.build();
    std::string error;
    auto image = host::pe::parseImage(file.data(), file.size(), error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->kind, host::pe::ModuleKind::pe32Plus);
    EXPECT_EQ(image->preferredBase, m.preferredBase);
    EXPECT_EQ(image->entryRva, M::entryRva);
    // This goes through the ordinal table, as the 32-bit reader does.
    EXPECT_EQ(image->descriptorRva, M::descriptorRva); // through its ordinal
    ASSERT_EQ(image->imports.size(), 3u);
    EXPECT_EQ(image->imports[0].function, "GetLastError");
    EXPECT_EQ(image->imports[0].slotRva, m.firstSlotRva);
    // PE32+ import slots are 8 bytes, so neighbouring slots are 8 apart.
    EXPECT_EQ(image->imports[2].slotRva, image->imports[1].slotRva + 8);
    EXPECT_EQ(image->relocations.size(), m.relocationCount);
    ASSERT_TRUE(image->threadStorage);
    EXPECT_EQ(image->threadStorage->templateRva, M::tlsTemplateRva);
    // The initial thread storage value is 8 bytes, and zeroFill is added after it.
    EXPECT_EQ(image->threadStorage->templateSize, 8u);
    EXPECT_EQ(image->threadStorage->zeroFill, M::tlsZeroFill);
    EXPECT_EQ(image->threadStorage->indexRva, M::tlsIndexRva);
    EXPECT_EQ(image->threadStorage->callbackRvas, std::vector<std::uint32_t>{M::callbackRva});
    // Descriptor pointers in a PE32+ image are 8 bytes.
    EXPECT_EQ(host::pe::descriptorRanges(*image, 0).pointerSize, 8u);
}

// The rules of 32-bit files hold for 64-bit ones, each broken copy named in
// one line.
TEST(Pe64Image, BrokenFilesAreNamedForWhatIsWrong) {
    const struct Case {
        const char *what;
        std::function<void(Bytes &, const M &)> breakIt;
        const char *message;
    } cases[] = {
        {"another machine", [](Bytes &f, const M &) { put16(f, M::coffAt, 0xaa64); }, "not x86-64"},
        {"the optional header of a 32-bit image's size",
         [](Bytes &f, const M &) { put16(f, M::coffAt + 16, 224); }, "lists 16 data directories, more than it holds"},
        {"a 32-bit relocation", [](Bytes &f, const M &m) { f[m.firstRelocationAt + 1] = 0x30; },
         "unknown base relocation type 3"},
        {"a relocation at the image's last bytes",
         [](Bytes &f, const M &m) { put32(f, M::relocAt, 0x3000); put16(f, m.firstRelocationAt, 0xaffc); },
         "lies outside the image"},
        {"an import by number", [](Bytes &f, const M &) {
             // The top bit of a 64-bit lookup entry marks an import by ordinal, here ordinal 7.
             put64(f, M::fileOf(M::importDescriptorsRva + 60), 0x8000000000000007ull);
         }, "by number"},
        {"an import naming an RVA past 2 GiB", [](Bytes &f, const M &) {
             // The top bit is clear, so the entry is read as a name. But the value, 2^32, exceeds
             // any 32-bit RVA.
             put64(f, M::fileOf(M::importDescriptorsRva + 60), 0x0000000100000000ull);
         }, "outside the image"},
        {"a base past the user address space",
         [](Bytes &f, const M &) { put64(f, M::optionalAt + 24, 0xffffffffffff0000ull); }, "47-bit"},
        {"a base not on 64 KiB", [](Bytes &f, const M &) { put64(f, M::optionalAt + 24, 0x5a0001000ull); },
         "not a multiple of 64 KiB"},
        {"thread storage data outside the image",
         [](Bytes &f, const M &m) { put64(f, M::fileOf(M::dataRva + 0x150), m.preferredBase + 0x10000); },
         "thread storage directory's data"},
        {"a thread storage callback in the data",
         [](Bytes &f, const M &m) { put64(f, M::fileOf(M::dataRva + 0x180), m.preferredBase + M::dataRva); },
         "thread storage callback at RVA 0x2000 lies outside the code"},
        {"the descriptor's startup in the data",
         [](Bytes &f, const M &m) { put64(f, M::fileOf(M::descriptorRva + 16), m.preferredBase + M::dataRva); },
         "startup function"},
        {"the descriptor's server list outside the image",
         [](Bytes &f, const M &) { put64(f, M::fileOf(M::descriptorRva + 32), 0x10); },
         "server list at 0x00000010 lies outside the module's image"},
        {"a server name never ended", [](Bytes &f, const M &m) {
             put64(f, M::fileOf(M::dataRva + 0xc8), m.preferredBase + M::dataRva + 0x300);
             std::memset(&f[M::fileOf(M::dataRva + 0x300)], 'a', 0x100); // to the end of .data
         }, "not ended within 255 characters"},
        {"a huge image", [](Bytes &f, const M &) { put32(f, M::optionalAt + 56, 0x10000001); }, "256 MiB"},
    };
    // Each case breaks a fresh build. The refusal must contain the expected text and fit on one
    // line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        M m;
        Bytes file = m.build();
        c.breakIt(file, m);
        std::string error;
        EXPECT_FALSE(host::pe::parseImage(file.data(), file.size(), error));
        EXPECT_NE(error.find(c.message), std::string::npos) << "said: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Prefixes in steps of 7 bytes, each of which must be refused.
TEST(Pe64Image, EveryTruncationIsReported) {
    const Bytes file = M().build();
    for (std::size_t size = 0; size < file.size(); size += 7) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        std::string error;
        EXPECT_FALSE(host::pe::parseImage(cut.data(), cut.size(), error)) << size;
    }
}

// Loaded at its place or moved: imports bound in 8-byte slots, the thread
// storage block made from its initial value, its index written, and the
// callback run for process attach with the module's handle, through a
// relocated address when the image moved.
TEST(Pe64Loader, LoadsBindsAndStartsTheModuleWhereverItLands) {
    // The same checks run with the image at its preferred base and with it moved.
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "at its place");
        M m;
        std::unique_ptr<TakenPlace> taken;
        // The place is taken before load and kept for the whole iteration. module is declared
        // later, so it is destroyed first.
        if (moved)
            taken = std::make_unique<TakenPlace>(m.preferredBase);
        std::string error;
        auto module = LoadedModule::load(m.build(), error);
        ASSERT_TRUE(module) << error;
        EXPECT_EQ(module->relocated(), moved);
        const std::uintptr_t base = module->base();
        // Each import slot must hold the host function's full 8-byte address.
        for (const auto &import : module->image().imports)
            EXPECT_EQ(valueAt<std::uintptr_t>(base + import.slotRva),
                      reinterpret_cast<std::uintptr_t>(host::pe::hostImplementation(import.library, import.function)))
                << import.function;
        EXPECT_EQ(valueAt<std::uint32_t>(base + M::callbackReasonRva), 1u); // DLL_PROCESS_ATTACH
        // The callback's module argument, which the module stores, equals the actual base even
        // after a move.
        EXPECT_EQ(valueAt<std::uintptr_t>(base + M::callbackModuleRva), base);
        // The index the loader wrote selects this module's block in the host's table. The block
        // holds the 8-byte initial value, then zero fill.
        const auto index = valueAt<std::uint32_t>(base + M::tlsIndexRva);
        const std::uintptr_t block = host::pe::threadStoragePointers()[index];
        ASSERT_NE(block, 0u);
        EXPECT_EQ(valueAt<std::uint64_t>(block), M::tlsInitialValue);
        EXPECT_EQ(valueAt<std::uint64_t>(block + 8), 0u);
        const auto &descriptor = *static_cast<const ModuleDescriptor *>(module->descriptor());
        // The startup pointer lies inside the loaded image, so the descriptor's pointers were
        // relocated when the image moved.
        EXPECT_TRUE(module->contains(reinterpret_cast<std::uintptr_t>(descriptor.startup)));
        EXPECT_STREQ(descriptor.servers[0].name, "Kelzu_Synthetic64");
    }
}

// Calls go by the Windows x64 convention: arguments in RCX, RDX, R8, R9,
// the stack 16-byte aligned at the call with 32 bytes of shadow space the
// callee may write, and GS on a thread block that points at itself.
TEST(Pe64Gate, CallsByTheWindowsConventionWithTheHostsThreadBlock) {
    std::string error;
    auto module = LoadedModule::load(M().build(), error);
    ASSERT_TRUE(module) << error;
    const std::uintptr_t base = module->base();
    using Four = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t);
    using None = std::uintptr_t (*)();
    // Both expected results fit a − b + c − d: 100 − 20 + 3 − 1 = 82, and −5 − 7 − 1 + 2 = −11.
    EXPECT_EQ(host::callModule(reinterpret_cast<Four>(base + M::argumentsRva), 100, 20, 3, 1), 82);
    EXPECT_EQ(host::callModule(reinterpret_cast<Four>(base + M::argumentsRva), -5, 7, -1, -2), -11);
    // Repeated so that the alignment holds on every call, not by chance.
    for (int i = 0; i < 3; ++i) {
        const std::uintptr_t stack = host::callModule(reinterpret_cast<Four>(base + M::stackAtCallRva), 1, 2, 3, 4);
        EXPECT_EQ(stack % 16, 0u) << std::hex << stack;
    }
    // The module code returns the thread block address it reads through GS.
    const std::uintptr_t block = host::callModule(reinterpret_cast<None>(base + M::threadBlockRva));
    ASSERT_NE(block, 0u);
    // +0x30 holds the block's own address.
    EXPECT_EQ(valueAt<std::uintptr_t>(block + 0x30), block);
    // +0x48 holds the calling thread's kernel thread id.
    EXPECT_EQ(valueAt<std::uint64_t>(block + 0x48), static_cast<std::uint64_t>(syscall(SYS_gettid)));
    // The test's own local lies between +0x10 (below it) and +0x08 (above it), so those two fields
    // bound the current stack.
    EXPECT_LT(valueAt<std::uintptr_t>(block + 0x10), reinterpret_cast<std::uintptr_t>(&block));
    EXPECT_GT(valueAt<std::uintptr_t>(block + 0x08), reinterpret_cast<std::uintptr_t>(&block));
}

TEST(Pe64Loader, TheHostOpensAndActivatesA64BitWindowsModule) {
    // The file is opened through the host, the way any module is opened.
    const TempFile file(M().build(), "synthetic64.p");
    host::Host host;
    std::string error;
    auto module = host::Module::open(file.path, error);
    ASSERT_TRUE(module) << error;
    EXPECT_TRUE(module->isWindowsModule());
    EXPECT_EQ(module->serverData(), reinterpret_cast<void *>(4));
    host::Tool tool(host, *module);
    // Activating the module through the tool must succeed with result 0.
    EXPECT_EQ(tool.result(), 0);
}

// A 32-bit Windows module in this host: one sentence saying which Layout
// and which host it is for, from every way of opening it.
TEST(Pe64Loader, A32BitWindowsModuleIsSentToTheLayoutAndHostItIsFor) {
    const TempFile file(SyntheticModule().build(), "synthetic32.p");
    const std::string sentence = file.path +
                                 ": a 32-bit Windows module (PE32): it is for the 32-bit Layout, and runs in the "
                                 "32-bit host (the i386 build, under qemu-i386), not in this 64-bit one";
    // Both ways of opening the module must give exactly the same sentence.
    host::Host host;
    std::string error;
    EXPECT_FALSE(host::Module::open(file.path, error));
    EXPECT_EQ(error, sentence);
    // checkModuleFile refuses the module with the same sentence that Module::open gives.
    EXPECT_FALSE(host::checkModuleFile(file.path, error));
    EXPECT_EQ(error, sentence);
}

} // namespace
