// image.cpp: the PE reader. Offsets follow the PE/COFF format: a DOS header
// whose word at 0x3c points to "PE\0\0", the COFF file header, the optional
// header with its data directories, then the section table. A PE32+ image
// differs from a PE32 one only where an address is stored: the preferred
// base, the import lookup entries, the thread storage directory and its
// callback list hold 8 bytes instead of 4, and its relocations are 64-bit.
#include "pe/image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace host::pe {

namespace {

// Machine and magic values from the COFF and optional headers: a PE32 image must be for i386 and a
// PE32+ image for x86-64, and anything else is rejected in parse.
constexpr std::uint16_t machineI386 = 0x14c;
constexpr std::uint16_t machineX8664 = 0x8664;
constexpr std::uint16_t magicPe32 = 0x10b;
constexpr std::uint16_t magicPe32Plus = 0x20b;
// Bits of the COFF characteristics word: a DLL must carry both the executable and the DLL bit, and
// the stripped bit makes parse skip the relocation directory.
constexpr std::uint16_t relocationsStripped = 0x0001;
constexpr std::uint16_t executableImage = 0x0002;
constexpr std::uint16_t dllImage = 0x2000;
// Section alignment must be a whole multiple of this page size.
constexpr std::uint32_t pageSize = 4096;

constexpr std::size_t coffHeaderSize = 20;
constexpr std::size_t sectionHeaderSize = 40;
constexpr std::size_t optionalHeaderFixed = 96;      // the PE32 fields before the data directories
constexpr std::size_t optionalHeaderFixedPlus = 112; // the PE32+ fields before them
constexpr int relocationHighLow = 3; // a 32-bit address
constexpr int relocationDir64 = 10;  // a 64-bit address

// Indices into the optional header's data directory array; only these four are read or
// bounds-checked.
enum Directory { exportDirectory = 0, importDirectory = 1, relocationDirectory = 5, threadStorageDirectory = 9 };
// Only ever called with the four Directory values, so every other value is named as the thread
// storage one.
const char *directoryName(int d) {
    switch (d) {
    case exportDirectory: return "export";
    case importDirectory: return "import";
    case relocationDirectory: return "base relocation";
    default: return "thread storage";
    }
}

// What is wrong with the file; caught once, in parseImage.
struct Bad {
    std::string why;
};
// Every check in the reader throws through here, so no caller continues past a failed check, and a
// function may end with bad() instead of a return.
[[noreturn]] void bad(std::string why) { throw Bad{std::move(why)}; }

// 24 bytes hold "0x", up to 16 hex digits of a 64-bit value and the NUL.
std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// Little-endian reads over the raw file bytes, each bounds-checked, with a failed check thrown as
// Bad naming the field; the bytes are borrowed, not owned.
class Reader {
public:
    Reader(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}

    // Written as length <= size_ - offset after checking offset <= size_, so a huge offset or
    // length cannot wrap; for example size 100, offset 98, length 4 gives 4 <= 2, false.
    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

    std::uint16_t u16(std::uint64_t offset, const char *what) const {
        need(offset, 2, what);
        return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    std::uint32_t u32(std::uint64_t offset, const char *what) const {
        need(offset, 4, what);
        return static_cast<std::uint32_t>(data_[offset]) | static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(data_[offset + 2]) << 16 | static_cast<std::uint32_t>(data_[offset + 3]) << 24;
    }
    // Checks all 8 bytes first, so a truncated field is reported as one, then joins the low and
    // high halves.
    std::uint64_t u64(std::uint64_t offset, const char *what) const {
        need(offset, 8, what);
        return u32(offset, what) | std::uint64_t{u32(offset + 4, what)} << 32;
    }
    // An address of the image's kind: 4 or 8 bytes.
    std::uint64_t address(std::uint64_t offset, unsigned size, const char *what) const {
        // Any size other than 8 reads 4 bytes.
        return size == 8 ? u64(offset, what) : u32(offset, what);
    }
    // Unchecked: callers establish the range with has() or a checked read before dereferencing.
    const unsigned char *at(std::uint64_t offset) const { return data_ + offset; }
    std::size_t size() const { return size_; }

private:
    void need(std::uint64_t offset, std::uint64_t length, const char *what) const {
        if (!has(offset, length))
            bad(std::string("truncated: the file ends inside the ") + what);
    }
    const unsigned char *data_;
    std::size_t size_;
};

// Reads the image by RVA, through the parts of it read so far (the headers
// and the section table), which turn RVAs into file offsets.
class ImageReader {
public:
    // Keeps references to both, so the file bytes and the Image must outlive it; the Image's
    // sections must already be read, since RVAs are mapped through them.
    ImageReader(const Reader &file, const Image &image) : file_(file), image_(image) {}

    // The file offset of `length` bytes at `rva`, which must lie in the
    // headers or in the file-backed part of one section.
    std::uint64_t offsetOf(std::uint64_t rva, std::uint64_t length, const std::string &what) const {
        // The headers lie at file offset 0 and RVA 0 alike, so an RVA inside them is its own
        // offset; parse has checked that the headers are in the file.
        if (rva + length <= image_.headerSize)
            return rva;
        // Sections do not overlap (readSections enforces it), so the first one holding the RVA is
        // the only one. For example, a section at RVA 0x1000 with file offset 0x400 maps RVA
        // 0x1010 to offset 0x410.
        for (const Section &s : image_.sections)
            if (rva >= s.rva && rva < std::uint64_t{s.rva} + s.mappedSize) {
                // The bytes past a section's file-backed part exist only in memory, so a read
                // reaching them is refused; with fileSize 0x200, RVA 0x1300 fails.
                if (rva - s.rva + length > s.fileSize)
                    break;
                return s.fileOffset + (rva - s.rva);
            }
        bad("the " + what + " at RVA " + hex(static_cast<std::uint32_t>(rva)) + " points outside the file");
    }
    std::uint32_t u32(std::uint64_t rva, const std::string &what) const {
        // The Reader checks the mapped offset again against the file size.
        return file_.u32(offsetOf(rva, 4, what), what.c_str());
    }
    std::uint16_t u16(std::uint64_t rva, const std::string &what) const {
        return file_.u16(offsetOf(rva, 2, what), what.c_str());
    }
    // An address of the image's kind.
    std::uint64_t address(std::uint64_t rva, const std::string &what) const {
        const unsigned size = addressSize(image_);
        return file_.address(offsetOf(rva, size, what), size, what.c_str());
    }
    // A NUL-ended name of at most `longest` characters.
    std::string name(std::uint64_t rva, const std::string &what, std::size_t longest = 255) const {
        std::string text;
        for (std::size_t i = 0;; ++i) {
            const std::uint64_t offset = offsetOf(rva + i, 1, what);
            const char c = static_cast<char>(*file_.at(offset));
            if (c == '\0')
                return text;
            if (i == longest)
                bad("the " + what + " at RVA " + hex(static_cast<std::uint32_t>(rva)) + " is not ended within " +
                    std::to_string(longest) + " characters");
            text += c;
        }
    }
    // Matches by mapped size, not file size, so an RVA in a section's zero-filled tail is still in
    // that section; nullptr when no section holds it.
    const Section *sectionOf(std::uint32_t rva) const {
        for (const Section &s : image_.sections)
            if (rva >= s.rva && rva < std::uint64_t{s.rva} + s.mappedSize)
                return &s;
        return nullptr;
    }

private:
    const Reader &file_;
    const Image &image_;
};

struct DirectoryEntry {
    std::uint32_t rva = 0, size = 0;
    // A directory counts as present when either field is nonzero, and then it must lie inside the
    // image.
    bool present() const { return rva != 0 || size != 0; }
};

// Each byte outside printable ASCII, including any with the high bit set whether char is signed or
// not, becomes '?', so names from the file are safe to print in messages.
std::string printable(const std::string &name) {
    std::string out;
    for (char c : name)
        out += c >= 0x20 && c < 0x7f ? c : '?';
    return out;
}

// `end` is the lowest RVA the next section may start at: first the headers rounded up to the
// alignment (headerSize 0x400 with alignment 0x1000 gives 0x1000), then each section's end rounded
// up. Sections must therefore be aligned, ascending and non-overlapping.
void readSections(const Reader &file, std::uint64_t tableOffset, unsigned count, std::uint32_t alignment, Image &image) {
    std::uint64_t end = (std::uint64_t{image.headerSize} + alignment - 1) / alignment * alignment;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t h = tableOffset + i * sectionHeaderSize;
        if (!file.has(h, sectionHeaderSize))
            bad("truncated: the file ends inside the section table");
        Section s;
        // A section name fills at most 8 bytes and has no NUL when it uses all 8, hence strnlen.
        s.name.assign(reinterpret_cast<const char *>(file.at(h)), strnlen(reinterpret_cast<const char *>(file.at(h)), 8));
        s.name = printable(s.name);
        const std::uint32_t virtualSize = file.u32(h + 8, "section table");
        s.rva = file.u32(h + 12, "section table");
        const std::uint32_t rawSize = file.u32(h + 16, "section table");
        const std::uint32_t rawOffset = file.u32(h + 20, "section table");
        s.characteristics = file.u32(h + 36, "section table");
        // A zero virtual size falls back to the raw size.
        s.mappedSize = virtualSize != 0 ? virtualSize : rawSize;
        s.fileOffset = rawOffset;
        // A zero raw offset means the section has no bytes in the file; otherwise file bytes
        // beyond the mapped size are ignored, so raw 0x600 with virtual 0x500 gives 0x500.
        s.fileSize = rawOffset == 0 ? 0 : std::min(rawSize, s.mappedSize);

        const std::string which = "section " + std::to_string(i + 1) + " (" + s.name + ")";
        if (s.rva % alignment != 0)
            bad(which + " starts at RVA " + hex(s.rva) + ", not on the image's section alignment");
        if (s.rva < end)
            bad(which + " overlaps the headers or the section before it");
        // Summed in 64 bits so a large RVA plus size cannot wrap past the check.
        if (std::uint64_t{s.rva} + s.mappedSize > image.imageSize)
            bad(which + " reaches past the end of the image");
        if (!file.has(s.fileOffset, s.fileSize))
            bad(which + " points outside the file");
        end = (std::uint64_t{s.rva} + s.mappedSize + alignment - 1) / alignment * alignment;
        image.sections.push_back(std::move(s));
    }
}

// Looks up only the export named _mod_descrip, by its name, and records its RVA; the fields at 20
// to 36 are the two counts and the address, name and ordinal tables.
void readExports(const ImageReader &inImage, DirectoryEntry dir, Image &image) {
    const std::string what = "export directory";
    const std::uint32_t functionCount = inImage.u32(dir.rva + 20, what);
    const std::uint32_t nameCount = inImage.u32(dir.rva + 24, what);
    const std::uint32_t functions = inImage.u32(dir.rva + 28, what);
    const std::uint32_t names = inImage.u32(dir.rva + 32, what);
    const std::uint32_t ordinals = inImage.u32(dir.rva + 36, what);
    if (nameCount > 65536 || functionCount > 65536)
        bad("the export directory names " + std::to_string(std::max(nameCount, functionCount)) + " exports, too many");
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        const std::uint32_t nameRva = inImage.u32(std::uint64_t{names} + 4ull * i, "export name table");
        // A linear scan: every name before the match must be readable, or the whole parse fails.
        if (inImage.name(nameRva, "export name") != "_mod_descrip")
            continue;
        // The ordinal table entry indexes the address table directly, with no ordinal base
        // subtracted.
        const std::uint16_t index = inImage.u16(std::uint64_t{ordinals} + 2ull * i, "export ordinal table");
        if (index >= functionCount)
            bad("the export _mod_descrip names export " + std::to_string(index) + " of " +
                std::to_string(functionCount));
        const std::uint32_t rva = inImage.u32(std::uint64_t{functions} + 4ull * index, "export address table");
        // An RVA inside the export directory itself is a forwarder string, not code or data.
        if (rva >= dir.rva && rva < std::uint64_t{dir.rva} + dir.size)
            bad("_mod_descrip is forwarded to another library");
        // The export must leave room for six address-sized fields before the image ends: 24 bytes
        // in PE32, 48 in PE32+.
        if (std::uint64_t{rva} + 6 * addressSize(image) > image.imageSize)
            bad("the export _mod_descrip points outside the image");
        // When the name is not found descriptorRva is left untouched, and parse then rejects the
        // module.
        image.descriptorRva = rva;
        return;
    }
}

// Compared without regard to case, as Windows library names are.
bool isProvidedLibrary(const std::string &name) {
    return strcasecmp(name.c_str(), kernel32Name) == 0 || strcasecmp(name.c_str(), msvcrtName) == 0;
}

// Walks the 20-byte import descriptors (lookup table at 0, name at 12, address table at 16) until
// one whose three fields are all zero, recording each imported function with its slot.
void readImports(const ImageReader &inImage, DirectoryEntry dir, Image &image) {
    constexpr std::size_t descriptorSize = 20;
    constexpr std::size_t mostImports = 4096;
    for (std::uint64_t d = dir.rva;; d += descriptorSize) {
        const std::string what = "import directory";
        const std::uint32_t lookup = inImage.u32(d, what);
        const std::uint32_t nameRva = inImage.u32(d + 12, what);
        const std::uint32_t slots = inImage.u32(d + 16, what);
        if (lookup == 0 && nameRva == 0 && slots == 0)
            return;
        const std::string library = printable(inImage.name(nameRva, "imported library's name"));
        // Without a lookup table the address table itself lists the names, as it does on disk
        // before binding.
        const std::uint32_t table = lookup != 0 ? lookup : slots;
        const unsigned size = addressSize(image);
        // The top bit of a lookup entry marks an import by number: 0x80000000 for PE32,
        // 0x8000000000000000 for PE32+.
        const std::uint64_t byNumber = std::uint64_t{1} << (8 * size - 1);
        for (std::uint64_t i = 0;; ++i) {
            const std::uint64_t entry = inImage.address(table + size * i, "import lookup table of " + library);
            if (entry == 0)
                break;
            if (entry & byNumber)
                bad("imports function " + std::to_string(entry & 0xffff) + " of " + library +
                    " by number: the host resolves imports by name");
            // In PE32 any entry above 0x7fffffff has the top bit set and was rejected above, so
            // this test can only fail on PE32+ entries.
            if (entry > 0x7fffffffu)
                bad("an import lookup entry of " + library + " names RVA " + hex(entry) + ", outside the image");
            // A name entry points at a 2-byte hint followed by the name.
            const std::string function = printable(inImage.name(entry + 2, "imported function's name"));
            // Checked per function, so a descriptor of another library whose lookup table is empty
            // is accepted.
            if (!isProvidedLibrary(library))
                bad("imports " + function + " from " + library + ": a module may import only from " + kernel32Name +
                    " and " + msvcrtName);
            // The address table runs parallel to the lookup table, so entry i fills slot i.
            const std::uint64_t slot = slots + size * i;
            if (slots == 0 || slot + size > image.imageSize)
                bad("the import address table of " + library + " lies outside the image");
            // The cap counts imports across all libraries together.
            if (image.imports.size() == mostImports)
                bad("more than " + std::to_string(mostImports) + " imports");
            image.imports.push_back({library, function, static_cast<std::uint32_t>(slot)});
        }
    }
}

// Each block is a page RVA and a block size, then 16-bit entries whose top 4 bits are the type and
// low 12 bits the offset; page 0x2000 with entry 0x3010 is type 3 at RVA 0x2010. The walk stops
// when fewer than 8 bytes remain.
void readRelocations(const ImageReader &inImage, DirectoryEntry dir, Image &image) {
    const std::uint64_t end = std::uint64_t{dir.rva} + dir.size;
    for (std::uint64_t block = dir.rva; block + 8 <= end;) {
        const std::uint32_t page = inImage.u32(block, "base relocation table");
        const std::uint32_t size = inImage.u32(block + 4, "base relocation table");
        // A size below 8 would leave `block` in place and loop forever; an odd size would split an
        // entry.
        if (size < 8 || size % 2 != 0 || block + size > end)
            bad("a base relocation block at RVA " + hex(static_cast<std::uint32_t>(block)) + " has a bad size (" +
                std::to_string(size) + " bytes)");
        for (std::uint64_t e = block + 8; e < block + size; e += 2) {
            const std::uint16_t entry = inImage.u16(e, "base relocation table");
            const int type = entry >> 12;
            const std::uint64_t rva = std::uint64_t{page} + (entry & 0xfff);
            if (type == 0) // padding
                continue;
            const bool wide = image.kind == ModuleKind::pe32Plus;
            if (type != (wide ? relocationDir64 : relocationHighLow))
                bad("unknown base relocation type " + std::to_string(type) + " at RVA " +
                    hex(static_cast<std::uint32_t>(rva)) + (wide ? ": a 64-bit image uses only 64-bit address relocations"
                                                                  : ": a 32-bit image uses only whole-address relocations"));
            // The whole address field being patched must lie inside the image, not just its first
            // byte.
            if (rva + addressSize(image) > image.imageSize)
                bad("a base relocation at RVA " + hex(static_cast<std::uint32_t>(rva)) + " lies outside the image");
            image.relocations.push_back(static_cast<std::uint32_t>(rva));
        }
        block += size;
    }
    // Set whenever the directory is read, even if it held no entries.
    image.relocatable = true;
}

// The directory holds the data start, data end, index and callback list as addresses at the
// preferred base, then a 4-byte zero-fill size; each address is turned into an RVA and checked
// against the image.
void readThreadStorage(const ImageReader &inImage, DirectoryEntry dir, Image &image) {
    const std::string what = "thread storage directory";
    // With a base of 0x10000000, address 0x10003000 gives RVA 0x3000; an address below the base is
    // caught before its wrapped difference is used.
    auto rvaOf = [&](std::uint64_t address, const char *field) -> std::uint32_t {
        const std::uint64_t rva = address - image.preferredBase;
        if (address < image.preferredBase || rva >= image.imageSize)
            bad(std::string("the thread storage directory's ") + field + " " + hex(address) +
                " lies outside the image");
        return static_cast<std::uint32_t>(rva);
    };
    const unsigned size = addressSize(image);
    ThreadStorage tls;
    const std::uint64_t start = inImage.address(dir.rva, what);
    const std::uint64_t end = inImage.address(dir.rva + size, what);
    const std::uint64_t index = inImage.address(dir.rva + 2 * size, what);
    const std::uint64_t callbacks = inImage.address(dir.rva + 3 * size, what);
    tls.zeroFill = inImage.u32(dir.rva + 4 * size, what);
    // Both zero means no initialized template: the block is zero fill only.
    if (start != 0 || end != 0) {
        tls.templateRva = rvaOf(start, "data");
        if (end < start || tls.templateRva + (end - start) > image.imageSize)
            bad("the thread storage directory's data lies outside the image");
        tls.templateSize = static_cast<std::uint32_t>(end - start);
    }
    // Template plus zero fill, summed in 64 bits, must stay within 1 MiB.
    if (std::uint64_t{tls.templateSize} + tls.zeroFill > (1u << 20))
        bad("the thread storage block is larger than 1 MiB");
    if (index != 0) {
        tls.indexRva = rvaOf(index, "index");
        if (std::uint64_t{tls.indexRva} + 4 > image.imageSize)
            bad("the thread storage directory's index lies outside the image");
    }
    if (callbacks != 0) {
        const std::uint32_t list = rvaOf(callbacks, "callback list");
        // Read until a zero address; the zero test comes first, so exactly 64 callbacks are
        // accepted and a 65th fails.
        for (std::uint64_t i = 0;; ++i) {
            const std::uint64_t callback = inImage.address(list + size * i, "thread storage callback list");
            if (callback == 0)
                break;
            if (i == 64)
                bad("more than 64 thread storage callbacks");
            const std::uint32_t rva = rvaOf(callback, "callback");
            const Section *s = inImage.sectionOf(rva);
            // A callback must lie in an executable section, mapped or zero-filled part.
            if (!s || !(s->characteristics & sectionExecute))
                bad("a thread storage callback at RVA " + hex(rva) + " lies outside the code");
            tls.callbackRvas.push_back(rva);
        }
    }
    image.threadStorage = std::move(tls);
}

// The descriptor and its server list as the file holds them, at the
// preferred base: a part of a section past its file bytes reads as zeros.
void checkDescriptor(const Reader &file, const Image &image) {
    descriptor::ModuleImage ranges = descriptorRanges(image, image.preferredBase);
    // Bytes are read at the preferred base with no relocations applied, as the file holds them;
    // the headers come from the file (parse checked they are in it), and addresses outside the
    // headers and every section read as zero.
    ranges.byteAt = [&](std::uint64_t address) -> unsigned char {
        const std::uint64_t rva = address - image.preferredBase;
        if (rva < image.headerSize)
            return *file.at(rva);
        for (const Section &s : image.sections)
            if (rva >= s.rva && rva - s.rva < s.mappedSize)
                return rva - s.rva < s.fileSize ? *file.at(s.fileOffset + (rva - s.rva)) : 0;
        return 0;
    };
    // An empty string means the descriptor passed.
    const std::string problem = descriptor::check(ranges, image.preferredBase + image.descriptorRva);
    if (!problem.empty())
        bad(problem);
}

// Order matters: the headers are checked before the section table is read, the sections before any
// RVA can be mapped, and the exports before the descriptor check that needs their RVA.
Image parse(const Reader &file) {
    if (!looksLikeWindowsModule(file.at(0), file.size()))
        bad("not a Windows module (no MZ header)");
    // The DOS header is 64 bytes; its word at 0x3c is the PE header's offset.
    if (file.size() < 64)
        bad("truncated: the file ends inside the DOS header");
    const std::uint32_t pe = file.u32(0x3c, "DOS header");
    if (!file.has(pe, 4))
        bad("truncated: the file ends before the PE header");
    if (std::memcmp(file.at(pe), "PE\0\0", 4) != 0)
        bad("not a PE file (no PE signature where the DOS header points)");
    const std::uint64_t coff = std::uint64_t{pe} + 4;
    const std::uint16_t machine = file.u16(coff, "file header");
    const std::uint16_t sectionCount = file.u16(coff + 2, "file header");
    // The size of the optional header, which decides where the section table starts.
    const std::uint16_t optionalSize = file.u16(coff + 16, "file header");
    const std::uint16_t characteristics = file.u16(coff + 18, "file header");
    const std::uint64_t optional = coff + coffHeaderSize;
    const std::uint16_t magic = file.u16(optional, "optional header");
    if (magic != magicPe32 && magic != magicPe32Plus)
        bad("unknown optional header kind " + hex(magic));
    const bool wide = magic == magicPe32Plus;
    if (!wide && machine != machineI386)
        bad("built for machine " + hex(machine) + ", not 32-bit x86");
    if (wide && machine != machineX8664)
        bad("a 64-bit image built for machine " + hex(machine) + ", not x86-64");
    if (!(characteristics & executableImage))
        bad("not an executable image");
    // Both bits are required: an executable DLL image.
    if (!(characteristics & dllImage))
        bad("a Windows program (EXE), not a DLL");
    const std::size_t fixed = wide ? optionalHeaderFixedPlus : optionalHeaderFixed;
    if (optionalSize < fixed)
        bad("the optional header is too short (" + std::to_string(optionalSize) + " bytes)");
    if (!file.has(optional, optionalSize))
        bad("truncated: the file ends inside the optional header");

    Image image;
    image.kind = wide ? ModuleKind::pe32Plus : ModuleKind::pe32;
    // Optional header fields: entry at 16, base at 24 in PE32+ (8 bytes) or 28 in PE32, section
    // alignment at 32, image size at 56, header size at 60, and the directory count as the last
    // fixed field.
    image.entryRva = file.u32(optional + 16, "optional header");
    image.preferredBase = wide ? file.u64(optional + 24, "optional header") : file.u32(optional + 28, "optional header");
    const std::uint32_t sectionAlignment = file.u32(optional + 32, "optional header");
    image.imageSize = file.u32(optional + 56, "optional header");
    image.headerSize = file.u32(optional + 60, "optional header");
    const std::uint32_t directoryCount = file.u32(optional + fixed - 4, "optional header");

    if (sectionAlignment == 0 || sectionAlignment % pageSize != 0)
        bad("section alignment " + std::to_string(sectionAlignment) + " is not a multiple of the 4096-byte page");
    if (image.preferredBase % 65536 != 0)
        bad("the preferred base " + hex(image.preferredBase) + " is not a multiple of 64 KiB");
    if (image.imageSize == 0 || image.imageSize > largestImage)
        bad("image size " + std::to_string(image.imageSize) + " bytes is outside 1 byte to 256 MiB");
    // A PE32 image must end within 4 GiB: base 0xFFFF0000 with size 0x20000 ends at 0x100010000
    // and is rejected.
    if (!wide && image.preferredBase + image.imageSize > 0x100000000ull)
        bad("the image reaches past the 32-bit address space");
    // Written as a subtraction so base plus size cannot overflow 64 bits.
    if (wide && image.preferredBase > 0x800000000000ull - image.imageSize)
        bad("the image reaches past the 47-bit user address space");
    if (image.headerSize > image.imageSize)
        bad("the headers' size " + std::to_string(image.headerSize) + " reaches past the image");
    if (!file.has(0, image.headerSize))
        bad("truncated: the file ends inside the headers");
    // Each directory takes 8 bytes after the fixed fields, and all of them must fit in the
    // declared optional header.
    if (directoryCount > 16 || fixed + 8ull * directoryCount > optionalSize)
        bad("the optional header lists " + std::to_string(directoryCount) + " data directories, more than it holds");
    if (sectionCount == 0 || sectionCount > 96)
        bad(std::to_string(sectionCount) + " sections: a module has 1 to 96");

    // The section table follows the optional header by its declared size, not its fixed size.
    readSections(file, optional + optionalSize, sectionCount, sectionAlignment, image);
    const ImageReader inImage(file, image);

    // Zero-initialized, so directories beyond the listed count read as absent.
    DirectoryEntry directories[16];
    for (std::uint32_t d = 0; d < directoryCount; ++d)
        directories[d] = {file.u32(optional + fixed + 8 * d, "data directories"),
                          file.u32(optional + fixed + 8 * d + 4, "data directories")};
    // Only the four directories used here are bounds-checked.
    for (int d : {exportDirectory, importDirectory, relocationDirectory, threadStorageDirectory})
        if (directories[d].present() && std::uint64_t{directories[d].rva} + directories[d].size > image.imageSize)
            bad(std::string("the ") + directoryName(d) + " directory lies outside the image");

    // A zero entry RVA means the DLL has no entry point; any other must be in executable code.
    if (image.entryRva != 0) {
        const Section *s = inImage.sectionOf(image.entryRva);
        if (!s || !(s->characteristics & sectionExecute))
            bad("the entry point at RVA " + hex(image.entryRva) + " lies outside the code");
    }
    if (directories[exportDirectory].present())
        readExports(inImage, directories[exportDirectory], image);
    // The descriptor export is mandatory.
    if (image.descriptorRva == 0)
        bad("no _mod_descrip export: not a tool module");
    if (directories[importDirectory].present())
        readImports(inImage, directories[importDirectory], image);
    // With the stripped bit set the relocation directory is skipped even if present, and
    // relocatable is not set here.
    if (directories[relocationDirectory].present() && !(characteristics & relocationsStripped))
        readRelocations(inImage, directories[relocationDirectory], image);
    if (directories[threadStorageDirectory].present())
        readThreadStorage(inImage, directories[threadStorageDirectory], image);
    // Last, since it needs the sections and the descriptor RVA found above.
    checkDescriptor(file, image);
    return image;
}

} // namespace

// The headers are always data; a section marked both readable and executable goes into both lists,
// each range at `base` plus its RVA.
descriptor::ModuleImage descriptorRanges(const Image &image, std::uint64_t base) {
    descriptor::ModuleImage ranges;
    ranges.pointerSize = addressSize(image);
    ranges.data.push_back({base, image.headerSize});
    for (const Section &s : image.sections) {
        if (s.characteristics & sectionRead)
            ranges.data.push_back({base + s.rva, s.mappedSize});
        if (s.characteristics & sectionExecute)
            ranges.code.push_back({base + s.rva, s.mappedSize});
    }
    return ranges;
}

// An empty string when the image's address size matches the host's; otherwise a message naming the
// host the image needs.
std::string kindMismatch(const Image &image, unsigned hostAddressSize) {
    if (addressSize(image) == hostAddressSize)
        return "";
    if (image.kind == ModuleKind::pe32)
        return "a 32-bit Windows module (PE32): it is for the 32-bit Layout, and runs in the 32-bit host "
               "(the i386 build, under qemu-i386), not in this 64-bit one";
    return "a 64-bit Windows module (PE32+): it is for the 64-bit Layout, and runs in the 64-bit host "
           "(the native build), not in this 32-bit one";
}

// Only the two-byte MZ signature is checked; parse checks the rest.
bool looksLikeWindowsModule(const unsigned char *data, std::size_t size) {
    return size >= 2 && data[0] == 'M' && data[1] == 'Z';
}

// Turns a Bad thrown anywhere in parsing into `error` and nullopt; `error` is cleared first, so it
// is empty on success, and exceptions other than Bad pass through.
std::optional<Image> parseImage(const unsigned char *data, std::size_t size, std::string &error) {
    error.clear();
    try {
        return parse(Reader(data, size));
    } catch (const Bad &b) {
        error = b.why;
        return std::nullopt;
    }
}

} // namespace host::pe
