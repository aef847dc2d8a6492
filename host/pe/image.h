// image.h: reading a Windows module file without running it, of either
// kind: a 32-bit one (PE32, i386) or a 64-bit one (PE32+, x86-64). Read are
// its headers, sections, exports, imports, base relocations and thread
// storage directory, and the descriptor it exports. Every offset and size
// read from the file is checked against the file and the image before it is
// used, so any bytes at all give either a description of the image or one
// line saying what is wrong.
#pragma once

#include "descriptor/check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::pe {

// The two libraries a module may import from; the host implements them.
constexpr const char *kernel32Name = "KERNEL32.dll";
constexpr const char *msvcrtName = "msvcrt.dll";

// Section characteristics that set the protection of its pages.
constexpr std::uint32_t sectionExecute = 0x20000000;
constexpr std::uint32_t sectionRead = 0x40000000;
constexpr std::uint32_t sectionWrite = 0x80000000;

struct Section {
    std::string name;
    std::uint32_t rva = 0;         // where it starts in the image
    std::uint32_t mappedSize = 0;  // its extent in the image
    std::uint32_t fileOffset = 0;  // its bytes in the file ...
    std::uint32_t fileSize = 0;    // ... of which this many are copied; the rest is zero
    std::uint32_t characteristics = 0;
};

struct Import {
    std::string library;  // as the file names it
    std::string function;
    std::uint32_t slotRva = 0; // the import address table entry the loader fills
};

// The two kinds of module; a host runs the kind of its own word size.
enum class ModuleKind { pe32, pe32Plus };

struct ThreadStorage {
    std::uint32_t templateRva = 0, templateSize = 0; // initial data of each thread's block
    std::uint32_t zeroFill = 0;                      // bytes of zeros after it
    std::uint32_t indexRva = 0;                      // where the loader writes the block's index
    std::vector<std::uint32_t> callbackRvas;         // called for process attach and detach
};

struct Image {
    ModuleKind kind = ModuleKind::pe32;
    std::uint64_t preferredBase = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t headerSize = 0;  // bytes of the file mapped at the image's start
    std::uint32_t entryRva = 0;    // the DLL entry point; 0 for none
    std::vector<Section> sections; // in ascending order, not overlapping
    std::vector<Import> imports;
    bool relocatable = false;                // has a base relocation table
    std::vector<std::uint32_t> relocations;  // absolute addresses to adjust, by RVA: 32-bit ones
                                             // in a PE32 image, 64-bit ones in a PE32+ image
    std::optional<ThreadStorage> threadStorage;
    std::uint32_t descriptorRva = 0;         // the exported _mod_descrip
};

// True when the bytes start like a Windows module (the "MZ" header), so the
// file is for this parser and not for the system's loader.
bool looksLikeWindowsModule(const unsigned char *data, std::size_t size);

// Reads a Windows DLL, PE32 for i386 or PE32+ for x86-64, that exports
// `_mod_descrip` and imports
// only from KERNEL32.dll and msvcrt.dll, and checks the descriptor and its
// server list as they stand in the file, at the preferred base. Gives nothing and sets `error` to
// one line (no file name) when the bytes are not such a module.
std::optional<Image> parseImage(const unsigned char *data, std::size_t size, std::string &error);

// The parts of the image, placed at `base`, where the descriptor's pointers
// may lead: the headers and each readable section for data, each executable
// section for code. The caller gives the way to read its bytes.
descriptor::ModuleImage descriptorRanges(const Image &image, std::uint64_t base);

// The size of an address in the image: 4 or 8 bytes.
inline unsigned addressSize(const Image &image) { return image.kind == ModuleKind::pe32Plus ? 8 : 4; }

// Which Layout and which host a module of this kind is for, as one
// sentence, when it is not the kind this host runs; empty when it is.
std::string kindMismatch(const Image &image, unsigned hostAddressSize);

// The largest image the loader maps.
constexpr std::uint32_t largestImage = 256u << 20;

} // namespace host::pe
