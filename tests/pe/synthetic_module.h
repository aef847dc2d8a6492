// synthetic_module.h: a small 32-bit Windows tool module written byte by
// byte, for the tests of the PE reader and loader. It is a real DLL: its
// entry point returns TRUE, startup returns 4, and its one "LayoutTool"
// server's activation returns 0 (after calling its first import, when asked
// to). The offsets of its parts are kept so a test can break one of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct SyntheticModule {
    // Imports: library and function, in the order of the import table.
    std::vector<std::pair<std::string, std::string>> imports{{"KERNEL32.dll", "GetLastError"},
                                                             {"msvcrt.dll", "malloc"},
                                                             {"msvcrt.dll", "free"}};
    bool activationCallsFirstImport = false;
    std::uint32_t preferredBase = 0x5a000000;

    // Filled by build(): where things are in the file.
    static constexpr std::uint32_t peAt = 0x40, coffAt = peAt + 4, optionalAt = coffAt + 20;
    static constexpr std::uint32_t sectionTableAt = optionalAt + 224;
    static constexpr std::uint32_t textRva = 0x1000, dataRva = 0x2000, relocRva = 0x3000;
    static constexpr std::uint32_t textAt = 0x200, dataAt = 0x400, relocAt = 0x800;
    static constexpr std::uint32_t exportNameAt = dataAt + 0x40;   // "_mod_descrip"
    static constexpr std::uint32_t descriptorRva = dataRva + 0x50;
    std::uint32_t importDescriptorsAt = 0; // file offset of the first import descriptor
    std::uint32_t firstLibraryNameAt = 0;  // file offset of the first library's name
    std::uint32_t firstSlotRva = 0;        // the first import's address table entry
    std::uint32_t firstRelocationAt = 0;   // file offset of the first relocation entry

    static constexpr std::uint32_t directoryAt(int index) { return optionalAt + 96 + 8 * index; }
    static constexpr std::uint32_t sectionAt(int index) { return sectionTableAt + 40 * index; }

    std::vector<unsigned char> build() {
        std::vector<unsigned char> f(0xa00, 0);
        auto put16 = [&](std::uint32_t at, std::uint32_t v) {
            f[at] = v & 0xff;
            f[at + 1] = v >> 8 & 0xff;
        };
        auto put32 = [&](std::uint32_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                f[at + i] = v >> (8 * i) & 0xff;
        };
        auto putText = [&](std::uint32_t at, const std::string &s) { std::memcpy(&f[at], s.c_str(), s.size() + 1); };
        auto fileOf = [](std::uint32_t dataOffset) { return dataAt + dataOffset; };
        auto rvaOf = [](std::uint32_t dataOffset) { return dataRva + dataOffset; };
        std::vector<std::uint32_t> dataRelocations, textRelocations; // RVAs holding addresses

        // Headers.
        f[0] = 'M';
        f[1] = 'Z';
        put32(0x3c, peAt);
        std::memcpy(&f[peAt], "PE\0\0", 4);
        put16(coffAt, 0x14c);
        put16(coffAt + 2, 3);
        put16(coffAt + 16, 224);
        put16(coffAt + 18, 0x2102); // executable image, 32-bit machine, DLL
        put16(optionalAt, 0x10b);
        put32(optionalAt + 16, textRva + 0x10); // entry point
        put32(optionalAt + 28, preferredBase);
        put32(optionalAt + 32, 0x1000);
        put32(optionalAt + 36, 0x200);
        put32(optionalAt + 56, 0x4000); // image size
        put32(optionalAt + 60, 0x200);  // headers
        put32(optionalAt + 92, 16);
        struct Sec {
            const char *name;
            std::uint32_t rva, size, at, characteristics;
        } sections[3] = {{".text", textRva, 0x200, textAt, 0x60000020},
                         {".data", dataRva, 0x400, dataAt, 0xc0000040},
                         {".reloc", relocRva, 0x200, relocAt, 0x42000040}};
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t h = sectionAt(i);
            std::memcpy(&f[h], sections[i].name, std::strlen(sections[i].name));
            put32(h + 8, sections[i].size);
            put32(h + 12, sections[i].rva);
            put32(h + 16, sections[i].size);
            put32(h + 20, sections[i].at);
            put32(h + 36, sections[i].characteristics);
        }

        // Code: startup, the entry point, the activation.
        const unsigned char startup[] = {0xb8, 0x04, 0x00, 0x00, 0x00, 0xc3};             // mov eax, 4; ret
        const unsigned char entry[] = {0xb8, 0x01, 0x00, 0x00, 0x00, 0xc2, 0x0c, 0x00};    // mov eax, 1; ret 12
        std::memcpy(&f[textAt], startup, sizeof startup);
        std::memcpy(&f[textAt + 0x10], entry, sizeof entry);
        std::uint32_t code = textAt + 0x20;

        // The export directory: _mod_descrip only.
        put32(fileOf(0x0c), rvaOf(0x34));
        put32(fileOf(0x10), 1);
        put32(fileOf(0x14), 1);
        put32(fileOf(0x18), 1);
        put32(fileOf(0x1c), rvaOf(0x28));
        put32(fileOf(0x20), rvaOf(0x2c));
        put32(fileOf(0x24), rvaOf(0x30));
        put32(fileOf(0x28), descriptorRva);
        put32(fileOf(0x2c), rvaOf(0x40));
        put16(fileOf(0x30), 0);
        putText(fileOf(0x34), "synth.p");
        putText(exportNameAt, "_mod_descrip");

        // The descriptor and the server list.
        const std::uint32_t d = descriptorRva - dataRva;
        put32(fileOf(d), 0x04121994);
        put32(fileOf(d + 4), 3);
        put32(fileOf(d + 8), 0x300);
        put32(fileOf(d + 12), preferredBase + textRva);
        put32(fileOf(d + 20), preferredBase + rvaOf(0x68));
        dataRelocations.insert(dataRelocations.end(), {rvaOf(d + 12), rvaOf(d + 20)});
        put32(fileOf(0x68), preferredBase + rvaOf(0x88));
        put32(fileOf(0x6c), preferredBase + rvaOf(0x98));
        put32(fileOf(0x70), preferredBase + textRva + 0x20);
        dataRelocations.insert(dataRelocations.end(), {rvaOf(0x68), rvaOf(0x6c), rvaOf(0x70)});
        putText(fileOf(0x88), "LayoutTool");
        putText(fileOf(0x98), "Kelzu_Synthetic");

        // Imports: one descriptor per library, each with its lookup table,
        // address table and names.
        std::vector<std::string> libraries;
        for (const auto &import : imports)
            if (std::find(libraries.begin(), libraries.end(), import.first) == libraries.end())
                libraries.push_back(import.first);
        std::uint32_t descriptors = 0xb0;
        std::uint32_t next = descriptors + 20 * static_cast<std::uint32_t>(libraries.size() + 1);
        importDescriptorsAt = fileOf(descriptors);
        for (std::size_t l = 0; l < libraries.size(); ++l) {
            std::vector<std::string> functions;
            for (const auto &import : imports)
                if (import.first == libraries[l])
                    functions.push_back(import.second);
            const std::uint32_t lookup = next, slots = lookup + 4 * static_cast<std::uint32_t>(functions.size() + 1);
            next = slots + 4 * static_cast<std::uint32_t>(functions.size() + 1);
            const std::uint32_t descriptor = descriptors + 20 * static_cast<std::uint32_t>(l);
            put32(fileOf(descriptor), rvaOf(lookup));
            put32(fileOf(descriptor + 16), rvaOf(slots));
            put32(fileOf(descriptor + 12), rvaOf(next));
            if (l == 0) {
                firstLibraryNameAt = fileOf(next);
                firstSlotRva = rvaOf(slots);
            }
            putText(fileOf(next), libraries[l]);
            next += static_cast<std::uint32_t>(libraries[l].size() + 2) & ~1u;
            for (std::size_t i = 0; i < functions.size(); ++i) {
                put32(fileOf(lookup + 4 * static_cast<std::uint32_t>(i)), rvaOf(next));
                put32(fileOf(slots + 4 * static_cast<std::uint32_t>(i)), rvaOf(next));
                putText(fileOf(next + 2), functions[i]);
                next += static_cast<std::uint32_t>(functions[i].size() + 4) & ~1u;
            }
        }

        // The activation: call [first import's slot] when asked; return 0.
        if (activationCallsFirstImport && firstSlotRva != 0) {
            f[code] = 0xff;
            f[code + 1] = 0x15;
            put32(code + 2, preferredBase + firstSlotRva);
            textRelocations.push_back(textRva + (code + 2 - textAt));
            code += 6;
        }
        f[code] = 0x31; // xor eax, eax
        f[code + 1] = 0xc0;
        f[code + 2] = 0xc3; // ret

        // Base relocations: one block per page.
        std::uint32_t r = relocAt;
        for (auto [page, list] : {std::pair{textRva, &textRelocations}, std::pair{dataRva, &dataRelocations}}) {
            if (list->empty())
                continue;
            const std::uint32_t count = static_cast<std::uint32_t>(list->size() + list->size() % 2);
            put32(r, page);
            put32(r + 4, 8 + 2 * count);
            for (std::size_t i = 0; i < list->size(); ++i) {
                if (firstRelocationAt == 0)
                    firstRelocationAt = r + 8;
                put16(r + 8 + 2 * static_cast<std::uint32_t>(i), 0x3000 | ((*list)[i] - page));
            }
            r += 8 + 2 * count;
        }

        put32(directoryAt(0), dataRva);
        put32(directoryAt(0) + 4, 0x40);
        put32(directoryAt(1), rvaOf(descriptors));
        put32(directoryAt(1) + 4, 20 * static_cast<std::uint32_t>(libraries.size() + 1));
        put32(directoryAt(5), relocRva);
        put32(directoryAt(5) + 4, r - relocAt);
        return f;
    }
};
