// The PE reader on a sound module written byte by byte and on broken
// copies of it, and what the host's loader says of a Windows module.
#include "pe/image.h"
#include "host.h"
#include "module_call.h"
#include "synthetic_module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low 16 bits of v little-endian at byte offset at. Nothing checks the bounds, so at +
// 1 must already lie inside f.
void put16(Bytes &f, std::uint32_t at, std::uint32_t v) {
    f[at] = v & 0xff;
    f[at + 1] = v >> 8 & 0xff;
}
// Writes v little-endian, low byte first. For example, 0x0102 becomes 02 01 00 00 at at to at + 3.
// The caller keeps all four offsets inside f.
void put32(Bytes &f, std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        f[at + i] = v >> (8 * i) & 0xff;
}

// Gives "" when the reader accepts the file and its error text otherwise, so a test can compare
// the result directly with the expected refusal or with "".
std::string parseError(const Bytes &file) {
    std::string error;
    auto image = host::pe::parseImage(file.data(), file.size(), error);
    return image ? "" : error;
}

TEST(PeImage, ReadsTheSoundModule) {
    SyntheticModule m;
    const Bytes file = m.build();
    std::string error;
    auto image = host::pe::parseImage(file.data(), file.size(), error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->preferredBase, m.preferredBase);
    // .data is at RVA 0x2000 and .reloc at 0x3000, as the descriptor messages below show, so a
    // page-sized last section ends the image at 0x4000.
    EXPECT_EQ(image->imageSize, 0x4000u);
    // The entry point is 0x10 bytes into .text.
    EXPECT_EQ(image->entryRva, SyntheticModule::textRva + 0x10);
    EXPECT_EQ(image->descriptorRva, SyntheticModule::descriptorRva);
    ASSERT_EQ(image->sections.size(), 3u);
    EXPECT_EQ(image->sections[1].name, ".data");
    EXPECT_EQ(image->sections[1].rva, SyntheticModule::dataRva);
    ASSERT_EQ(image->imports.size(), 3u);
    // Imports keep the file's order: the first library is KERNEL32.dll and its first name is
    // GetLastError.
    EXPECT_EQ(image->imports[0].library, "KERNEL32.dll");
    EXPECT_EQ(image->imports[0].function, "GetLastError");
    EXPECT_EQ(image->imports[0].slotRva, m.firstSlotRva);
    EXPECT_EQ(image->imports[2].function, "free");
    EXPECT_TRUE(image->relocatable);
    EXPECT_EQ(image->relocations.size(), 5u); // the descriptor's two addresses, the server's three
    EXPECT_FALSE(image->threadStorage);
}

// Each broken copy gets one line saying what is wrong, never a crash.
TEST(PeImage, BrokenFilesAreNamedForWhatIsWrong) {
    using M = SyntheticModule;
    // Each case names itself for SCOPED_TRACE, spoils a fresh build through breakIt, and gives a
    // piece of text that the refusal must contain.
    const struct Case {
        const char *what;
        std::function<void(Bytes &, const M &)> breakIt;
        const char *message;
    } cases[] = {
        {"empty", [](Bytes &f, const M &) { f.clear(); }, "no MZ header"},
        {"truncated in the DOS header", [](Bytes &f, const M &) { f.resize(40); }, "truncated"},
        {"truncated before the PE header", [](Bytes &f, const M &) { f.resize(0x42); }, "truncated"},
        {"truncated in the section table", [](Bytes &f, const M &) { f.resize(M::sectionAt(1) + 8); }, "truncated"},
        {"truncated in a section", [](Bytes &f, const M &) { f.resize(M::dataAt + 0x100); }, "points outside the file"},
        {"not a module", [](Bytes &f, const M &) { f[0] = 'X'; }, "no MZ header"},
        {"no PE signature", [](Bytes &f, const M &) { f[M::peAt] = 'N'; }, "no PE signature"},
        {"PE header beyond the file", [](Bytes &f, const M &) { put32(f, 0x3c, 0xfffffff0); }, "truncated"},
        {"a 64-bit header on a 32-bit body", [](Bytes &f, const M &) { put16(f, M::coffAt, 0x8664); put16(f, M::optionalAt, 0x20b); },
         "reaches past the 47-bit user address space"},
        {"another machine", [](Bytes &f, const M &) { put16(f, M::coffAt, 0x1c0); }, "machine 0x1c0"},
        {"an EXE", [](Bytes &f, const M &) { put16(f, M::coffAt + 18, 0x0102); }, "EXE"},
        {"no _mod_descrip", [](Bytes &f, const M &) { f[M::exportNameAt + 11] = 'x'; }, "no _mod_descrip export"},
        {"no export directory", [](Bytes &f, const M &) { put32(f, M::directoryAt(0), 0); put32(f, M::directoryAt(0) + 4, 0); },
         "no _mod_descrip export"},
        {"a section beyond the file", [](Bytes &f, const M &) { put32(f, M::sectionAt(1) + 20, 0x7ffff000); },
         "section 2 (.data) points outside the file"},
        {"a section beyond the image", [](Bytes &f, const M &) { put32(f, M::sectionAt(2) + 8, 0x10000); },
         "section 3 (.reloc) reaches past the end of the image"},
        {"overlapping sections", [](Bytes &f, const M &) { put32(f, M::sectionAt(1) + 12, M::textRva); },
         "overlaps"},
        {"a directory beyond the image", [](Bytes &f, const M &) { put32(f, M::directoryAt(1), 0x10000); },
         "import directory lies outside the image"},
        {"a directory in no section", [](Bytes &f, const M &) { put32(f, M::directoryAt(0), M::dataRva + 0x400); },
         "points outside the file"},
        {"an import from another library", [](Bytes &f, const M &m) { std::memcpy(&f[m.firstLibraryNameAt], "USER32.dll", 11); },
         "from USER32.dll: a module may import only from KERNEL32.dll and msvcrt.dll"},
        {"an import by number", [](Bytes &f, const M &m) {
             // The first lookup entry of the first library.
             std::uint32_t lookupRva = f[m.importDescriptorsAt] | f[m.importDescriptorsAt + 1] << 8 |
                                       f[m.importDescriptorsAt + 2] << 16 | f[m.importDescriptorsAt + 3] << 24;
             // The first 4 bytes of an import descriptor hold its lookup table's RVA. Subtracting
             // dataRva and adding dataAt turns that RVA into a file offset, on the assumption that
             // the table lies in .data. Setting the top bit marks the entry as an import by
             // ordinal, here ordinal 7.
             put32(f, M::dataAt + (lookupRva - M::dataRva), 0x80000007);
         },
         "by number"},
        {"an unknown relocation type", [](Bytes &f, const M &m) { f[m.firstRelocationAt + 1] = 0xa0; },
         "unknown base relocation type 10"},
        {"a relocation block of a bad size", [](Bytes &f, const M &) { put32(f, M::relocAt + 4, 3); }, "bad size"},
        {"a relocation block past the end of its directory",
         [](Bytes &f, const M &) { put32(f, M::directoryAt(5) + 4, 12); }, "bad size (20 bytes)"},
        {"an entry point outside the code", [](Bytes &f, const M &) { put32(f, M::optionalAt + 16, M::dataRva); },
         "entry point"},
        {"sections not page-aligned", [](Bytes &f, const M &) { put32(f, M::optionalAt + 32, 0x200); },
         "not a multiple of the 4096-byte page"},
        {"a huge image", [](Bytes &f, const M &) { put32(f, M::optionalAt + 56, 0x40000000); }, "256 MiB"},
        {"no sections", [](Bytes &f, const M &) { put16(f, M::coffAt + 2, 0); }, "0 sections"},
        {"a name never ended", [](Bytes &f, const M &) { std::memset(&f[M::exportNameAt], 'a', 0x3c0); },
         "is not ended within 255 characters"},
    };
    // Every case starts from a new, sound build, so each file is broken in exactly one way.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticModule m;
        Bytes file = m.build();
        c.breakIt(file, m);
        const std::string error = parseError(file);
        // The match is by substring because the reader adds context, such as the section number or
        // the library, around the key words.
        EXPECT_NE(error.find(c.message), std::string::npos) << "said: " << error;
        // A refusal must fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Every pointer the descriptor and its server record hold is checked from
// the file's bytes before anything follows it.
TEST(PeImage, EachBadDescriptorPointerIsNamed) {
    using M = SyntheticModule;
    // base is the preferred base seen in every expected message (0x5a002000 = base + dataRva
    // 0x2000). d turns descriptorRva into a file offset within .data. In the descriptor, +12 holds
    // startup, +16 shutdown and +20 the server list.
    constexpr std::uint32_t base = 0x5a000000, d = M::dataAt + (M::descriptorRva - M::dataRva);
    constexpr std::uint32_t server = M::dataAt + 0x68; // class name, name, activation, tags
    const struct Case {
        const char *what;
        std::function<void(Bytes &)> breakIt;
        const char *message;
    } cases[] = {
        {"the descriptor outside the image's sections",
         [](Bytes &f) { put32(f, M::dataAt + 0x28, 0x3f00); }, // its export address
         "_mod_descrip at 0x5a003f00 lies outside the module's image"},
        {"a wrong sync word", [](Bytes &f) { put32(f, d, 0x19940412); },
         "wrong sync word in _mod_descrip: expected 0x04121994, found 0x19940412"},
        {"startup in the data", [](Bytes &f) { put32(f, d + 12, base + M::dataRva); },
         "_mod_descrip's startup function at 0x5a002000 lies outside the module's code"},
        {"shutdown outside the image", [](Bytes &f) { put32(f, d + 16, 0xdeadbeef); },
         "_mod_descrip's shutdown function at 0xdeadbeef lies outside the module's code"},
        {"the server list outside", [](Bytes &f) { put32(f, d + 20, 0x10); },
         "_mod_descrip's server list at 0x00000010 lies outside the module's image"},
        {"the server list never ended", [](Bytes &f) {
             // Records are 16 bytes, with tags at +12 (0x3ec and 0x3fc). So a list at 0x3e0 holds
             // exactly two records before offset 0x400, and the reader runs out after 2 servers.
             put32(f, d + 20, base + M::dataRva + 0x3e0); // two records from the section's end
             // Zeroing both records first leaves the tags as the only non-zero fields.
             std::memset(&f[M::dataAt + 0x3e0], 0, 0x20);
             f[M::dataAt + 0x3ec] = 1; // tags, so no record ends the list
             f[M::dataAt + 0x3fc] = 1;
         },
         "_mod_descrip's server list at 0x5a0023e0 runs out of the module's image after 2 servers, unended"},
        {"a class name outside", [](Bytes &f) { put32(f, server, 0x7fff0000); },
         "server 1's class name at 0x7fff0000 lies outside the module's image"},
        {"a name unended at the section's end", [](Bytes &f) {
             // The name points at the last 4 bytes of .data, and all four are 'a', so no
             // terminator comes before the end.
             put32(f, server + 4, base + M::dataRva + 0x3fc);
             std::memset(&f[M::dataAt + 0x3fc], 'a', 4);
         },
         "server 1's name at 0x5a0023fc is not ended inside the module's image"},
        {"a name too long", [](Bytes &f) {
             // 0x200 'a's from .data+0x200 pass the 255-character limit before they reach the
             // data's end, so the length refusal comes first.
             put32(f, server + 4, base + M::dataRva + 0x200);
             std::memset(&f[M::dataAt + 0x200], 'a', 0x200);
         },
         "server 1's name at 0x5a002200 is not ended within 255 characters"},
        {"the activation in the data", [](Bytes &f) { put32(f, server + 8, base + M::dataRva + 0x88); },
         "server 1's activation function at 0x5a002088 lies outside the module's code"},
        {"the activation in the relocations", [](Bytes &f) { put32(f, server + 8, base + M::relocRva); },
         "server 1's activation function at 0x5a003000 lies outside the module's code"},
    };
    // These messages are compared whole, so every address must be printed as 8 hex digits.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = SyntheticModule().build();
        c.breakIt(file);
        EXPECT_EQ(parseError(file), c.message);
    }
}

// A server's class name and name may hold exactly 255 characters; one more
// and the descriptor is refused.
TEST(PeImage, ADescriptorNameMayHoldUpTo255Characters) {
    using M = SyntheticModule;
    // nameRva (dataRva + 0x200) shows up in the messages as 0x5a002200.
    constexpr std::uint32_t base = 0x5a000000, server = M::dataAt + 0x68, nameRva = M::dataRva + 0x200;
    const struct Case {
        const char *field;
        std::uint32_t offset;
        const char *refusal;
    } fields[] = {{"class name", 0, "server 1's class name at 0x5a002200 is not ended within 255 characters"},
                  {"name", 4, "server 1's name at 0x5a002200 is not ended within 255 characters"}};
    // Each field is tried at the limit and one past it.
    for (const Case &c : fields)
        for (const std::size_t length : {std::size_t{255}, std::size_t{256}}) {
            SCOPED_TRACE(std::string(c.field) + " of " + std::to_string(length) + " characters");
            Bytes file = M().build();
            put32(file, server + c.offset, base + nameRva);
            // length 'a's followed by a terminator. At 256 the terminator sits at .data+0x300,
            // still inside the data, so only the length can cause the refusal.
            std::memset(&file[M::dataAt + 0x200], 'a', length);
            file[M::dataAt + 0x200 + length] = 0;
            // At 255 characters the file is accepted, and parseError gives "".
            EXPECT_EQ(parseError(file), length == 255 ? "" : c.refusal);
        }
}

// The export is read from the address slot its ordinal names, not from its
// name's position: here the names run in the other order from the addresses.
TEST(PeImage, AnExportIsFoundThroughItsOrdinal) {
    using M = SyntheticModule;
    // at maps a .data offset to a file offset, and rva maps it to an RVA.
    auto at = [](std::uint32_t dataOffset) { return M::dataAt + dataOffset; };
    auto rva = [](std::uint32_t dataOffset) { return M::dataRva + dataOffset; };
    Bytes file = M().build();
    // The export directory sits at .data+0: number of addresses at +0x14, number of names at
    // +0x18, then the three table RVAs.
    put32(file, at(0x14), 2);           // addresses
    put32(file, at(0x18), 2);           // names
    put32(file, at(0x1c), rva(0x300));  // address table: startup's code, then the descriptor
    put32(file, at(0x20), rva(0x310));  // name table: "_mod_descrip", then "zz_other"
    put32(file, at(0x24), rva(0x318));  // ordinal table: 1, 0
    put32(file, at(0x300), M::textRva);
    put32(file, at(0x304), M::descriptorRva);
    // The first name entry reuses the string at .data+0x40, which the name table comment calls
    // _mod_descrip.
    put32(file, at(0x310), rva(0x40));
    put32(file, at(0x314), rva(0x320));
    // Name 0 (_mod_descrip) has ordinal 1, so its address is slot 1, descriptorRva. Reading slot 0
    // by name position would give textRva instead.
    put16(file, at(0x318), 1);
    put16(file, at(0x31a), 0);
    // 9 bytes copies the terminator as well.
    std::memcpy(&file[at(0x320)], "zz_other", 9);
    std::string error;
    auto image = host::pe::parseImage(file.data(), file.size(), error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->descriptorRva, M::descriptorRva);
}

// Cutting the file anywhere is reported, never read past.
TEST(PeImage, EveryTruncationIsReported) {
    // Prefixes of 0, 7, 14 and so on bytes, up to but not including the whole file. The step of 7
    // lands on every alignment. Each prefix must be refused with some message.
    const Bytes file = SyntheticModule().build();
    for (std::size_t size = 0; size < file.size(); size += 7) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_NE(parseError(cut), "") << size;
    }
}

// Writes the bytes to name inside the test temporary directory, and removes the file when
// destroyed.
struct ModuleFile {
    explicit ModuleFile(const Bytes &bytes, const char *name = "synthetic.p")
        : path(testing::TempDir() + name) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before anything opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    ~ModuleFile() { std::remove(path.c_str()); }
    std::string path;
};

// The loader takes a Windows module by its content: a broken one is refused
// with the reader's reason, whatever its name.
TEST(PeImage, TheHostRefusesABrokenWindowsModuleWithTheReason) {
    SyntheticModule m;
    Bytes bytes = m.build();
    // The same characteristics change as the "an EXE" case above.
    put16(bytes, SyntheticModule::coffAt + 18, 0x0102);
    // The .so name shows that the loader decides by content, not by the file name.
    const ModuleFile file(bytes, "looks_like_a_shared_object.so");
    host::Host host;
    std::string error;
    EXPECT_FALSE(host::Module::open(file.path, error));
    // The reason is prefixed with the path and ": ".
    EXPECT_EQ(error, file.path + ": a Windows program (EXE), not a DLL");
}

#if !HOST_RUNS_WINDOWS_MODULES
// Built only where the host does not run Windows modules. A sound 32-bit module is refused, and
// the message points to the 32-bit host.
TEST(PeImage, TheSixtyFourBitHostSendsAWindowsModuleToTheThirtyTwoBitHost) {
    const ModuleFile file(SyntheticModule().build());
    host::Host host;
    std::string error;
    EXPECT_FALSE(host::Module::open(file.path, error));
    EXPECT_NE(error.find("32-bit Windows module (PE32): it runs only in the 32-bit host"), std::string::npos) << error;
}
#endif

} // namespace
