// synthetic_module64.h: a small 64-bit Windows tool module (PE32+, x86-64)
// written byte by byte, for the tests of the reader and of the x86-64
// host's loader. Its entry point returns TRUE, startup returns 4, and its one
// "LayoutTool" server's activation returns 0. Beside them it has
//   - thread storage: an 8-byte initial value, 8 bytes of zeros, an index
//     slot, and one callback that writes the reason and the module handle
//     it was called with into .data (callbackReasonRva, callbackModuleRva);
//   - an export table whose names run in the other order from its
//     addresses, so _mod_descrip is found only through its ordinal;
//   - 64-bit relocations (DIR64) for every address it holds;
//   - three probes the host's gate is tested with: `arguments` gives
//     RCX - RDX + R8 - R9, `stackAtCall` writes the 32 bytes of shadow
//     space and gives the stack pointer at the call, `threadBlock` gives
//     GS:[0x30].
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct SyntheticModule64 {
    std::uint64_t preferredBase = 0x7e5a00000000; // above 4 GiB, and clear of AddressSanitizer's shadow

    static constexpr std::uint32_t peAt = 0x40, coffAt = peAt + 4, optionalAt = coffAt + 20;
    static constexpr std::uint32_t optionalSize = 240;
    static constexpr std::uint32_t sectionTableAt = optionalAt + optionalSize;
    static constexpr std::uint32_t textRva = 0x1000, dataRva = 0x2000, relocRva = 0x3000;
    static constexpr std::uint32_t textAt = 0x200, dataAt = 0x400, relocAt = 0x800;
    // Code, by RVA.
    static constexpr std::uint32_t startupRva = textRva, entryRva = textRva + 0x10, activateRva = textRva + 0x20;
    static constexpr std::uint32_t callbackRva = textRva + 0x30, stackAtCallRva = textRva + 0x50;
    static constexpr std::uint32_t argumentsRva = textRva + 0x80, threadBlockRva = textRva + 0xa0;
    // Data, by RVA.
    static constexpr std::uint32_t descriptorRva = dataRva + 0x80;
    static constexpr std::uint32_t tlsIndexRva = dataRva + 0x190;
    static constexpr std::uint32_t tlsTemplateRva = dataRva + 0x1a0;
    static constexpr std::uint64_t tlsInitialValue = 0x1122334455667788;
    static constexpr std::uint32_t tlsZeroFill = 8;
    static constexpr std::uint32_t callbackReasonRva = dataRva + 0x1c0, callbackModuleRva = dataRva + 0x1c8;
    static constexpr std::uint32_t exportNameAt = dataAt + 0x40; // "_mod_descrip"
    static constexpr std::uint32_t importDescriptorsRva = dataRva + 0x200;
    std::uint32_t firstSlotRva = 0;      // the first import's address table entry
    std::uint32_t firstRelocationAt = 0; // file offset of the first relocation entry
    std::uint32_t relocationCount = 0;

    static constexpr std::uint32_t directoryAt(int index) { return optionalAt + 112 + 8 * index; }
    static constexpr std::uint32_t sectionAt(int index) { return sectionTableAt + 40 * index; }
    static constexpr std::uint32_t fileOf(std::uint32_t rva) { return rva - dataRva + dataAt; }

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
        auto put64 = [&](std::uint32_t at, std::uint64_t v) {
            for (int i = 0; i < 8; ++i)
                f[at + i] = v >> (8 * i) & 0xff;
        };
        auto putText = [&](std::uint32_t at, const std::string &s) { std::memcpy(&f[at], s.c_str(), s.size() + 1); };
        auto putCode = [&](std::uint32_t rva, std::initializer_list<unsigned char> code) {
            std::copy(code.begin(), code.end(), f.begin() + (rva - textRva + textAt));
        };
        std::vector<std::uint32_t> textRelocations, dataRelocations;
        // An address in .data, relocated.
        auto putAddress = [&](std::uint32_t rva, std::uint32_t targetRva) {
            put64(fileOf(rva), preferredBase + targetRva);
            dataRelocations.push_back(rva);
        };

        // Headers.
        f[0] = 'M';
        f[1] = 'Z';
        put32(0x3c, peAt);
        std::memcpy(&f[peAt], "PE\0\0", 4);
        put16(coffAt, 0x8664);
        put16(coffAt + 2, 3);
        put16(coffAt + 16, optionalSize);
        put16(coffAt + 18, 0x2022); // executable image, large addresses, DLL
        put16(optionalAt, 0x20b);
        put32(optionalAt + 16, entryRva);
        put64(optionalAt + 24, preferredBase);
        put32(optionalAt + 32, 0x1000);
        put32(optionalAt + 36, 0x200);
        put32(optionalAt + 56, 0x4000); // image size
        put32(optionalAt + 60, 0x200);  // headers
        put32(optionalAt + 108, 16);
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

        // Code.
        putCode(startupRva, {0xb8, 0x04, 0, 0, 0, 0xc3});  // mov eax, 4; ret
        putCode(entryRva, {0xb8, 0x01, 0, 0, 0, 0xc3});    // mov eax, 1; ret
        putCode(activateRva, {0x31, 0xc0, 0xc3});          // xor eax, eax; ret
        // movabs rax, callbackReason; mov [rax], edx; mov [rax + 8], rcx; ret
        putCode(callbackRva, {0x48, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0x89, 0x10, 0x48, 0x89, 0x48, 0x08, 0xc3});
        put64(callbackRva + 2 - textRva + textAt, preferredBase + callbackReasonRva);
        textRelocations.push_back(callbackRva + 2);
        // lea rax, [rsp + 8]; mov [rsp + 8], rcx; mov [rsp + 16], rdx; mov [rsp + 24], r8; mov [rsp + 32], r9; ret
        putCode(stackAtCallRva, {0x48, 0x8d, 0x44, 0x24, 0x08, 0x48, 0x89, 0x4c, 0x24, 0x08, 0x48, 0x89, 0x54, 0x24,
                                 0x10, 0x4c, 0x89, 0x44, 0x24, 0x18, 0x4c, 0x89, 0x4c, 0x24, 0x20, 0xc3});
        // mov rax, rcx; sub rax, rdx; add rax, r8; sub rax, r9; ret
        putCode(argumentsRva, {0x48, 0x89, 0xc8, 0x48, 0x29, 0xd0, 0x4c, 0x01, 0xc0, 0x4c, 0x29, 0xc8, 0xc3});
        // mov rax, gs:[0x30]; ret
        putCode(threadBlockRva, {0x65, 0x48, 0x8b, 0x04, 0x25, 0x30, 0, 0, 0, 0xc3});

        // The export directory: "_mod_descrip" is export 1 by its ordinal,
        // though its name comes first; export 0 is startup's code.
        const std::uint32_t e = dataRva;
        put32(fileOf(e + 12), dataRva + 0x5c);
        put32(fileOf(e + 16), 1);
        put32(fileOf(e + 20), 2);
        put32(fileOf(e + 24), 2);
        put32(fileOf(e + 28), dataRva + 0x28);
        put32(fileOf(e + 32), dataRva + 0x30);
        put32(fileOf(e + 36), dataRva + 0x38);
        put32(fileOf(dataRva + 0x28), startupRva);
        put32(fileOf(dataRva + 0x2c), descriptorRva);
        put32(fileOf(dataRva + 0x30), dataRva + 0x40);
        put32(fileOf(dataRva + 0x34), dataRva + 0x50);
        put16(fileOf(dataRva + 0x38), 1);
        put16(fileOf(dataRva + 0x3a), 0);
        putText(exportNameAt, "_mod_descrip");
        putText(fileOf(dataRva + 0x50), "zz_other");
        putText(fileOf(dataRva + 0x5c), "synth64.p");

        // The descriptor and the server list, ended by an all-zero record.
        put32(fileOf(descriptorRva), 0x04121994);
        put32(fileOf(descriptorRva + 4), 3);
        put32(fileOf(descriptorRva + 8), 0x300);
        putAddress(descriptorRva + 16, startupRva);
        putAddress(descriptorRva + 32, dataRva + 0xc0);
        putAddress(dataRva + 0xc0, dataRva + 0x120);
        putAddress(dataRva + 0xc8, dataRva + 0x130);
        putAddress(dataRva + 0xd0, activateRva);
        putText(fileOf(dataRva + 0x120), "LayoutTool");
        putText(fileOf(dataRva + 0x130), "Kelzu_Synthetic64");

        // Thread storage.
        const std::uint32_t t = dataRva + 0x150;
        putAddress(t, tlsTemplateRva);
        putAddress(t + 8, tlsTemplateRva + 8);
        putAddress(t + 16, tlsIndexRva);
        putAddress(t + 24, dataRva + 0x180);
        put32(fileOf(t + 32), tlsZeroFill);
        putAddress(dataRva + 0x180, callbackRva);
        put64(fileOf(tlsTemplateRva), tlsInitialValue);

        // Imports: KERNEL32.dll GetLastError, msvcrt.dll malloc and free;
        // lookup and address tables of 8-byte entries.
        const struct Library {
            const char *name;
            std::vector<const char *> functions;
        } libraries[] = {{"KERNEL32.dll", {"GetLastError"}}, {"msvcrt.dll", {"malloc", "free"}}};
        std::uint32_t next = importDescriptorsRva + 20 * 3;
        for (int l = 0; l < 2; ++l) {
            const auto count = static_cast<std::uint32_t>(libraries[l].functions.size());
            const std::uint32_t lookup = next, slots = lookup + 8 * (count + 1);
            next = slots + 8 * (count + 1);
            const std::uint32_t descriptor = importDescriptorsRva + 20 * static_cast<std::uint32_t>(l);
            put32(fileOf(descriptor), lookup);
            put32(fileOf(descriptor + 12), next);
            put32(fileOf(descriptor + 16), slots);
            if (l == 0)
                firstSlotRva = slots;
            putText(fileOf(next), libraries[l].name);
            next += static_cast<std::uint32_t>(std::strlen(libraries[l].name) + 2) & ~1u;
            for (std::uint32_t i = 0; i < count; ++i) {
                put64(fileOf(lookup + 8 * i), next);
                put64(fileOf(slots + 8 * i), next);
                putText(fileOf(next + 2), libraries[l].functions[i]);
                next += static_cast<std::uint32_t>(std::strlen(libraries[l].functions[i]) + 4) & ~1u;
            }
        }

        // Base relocations: one block per page, DIR64 entries.
        std::uint32_t r = relocAt;
        relocationCount = 0;
        for (auto [page, list] : {std::pair{textRva, &textRelocations}, std::pair{dataRva, &dataRelocations}}) {
            const std::uint32_t count = static_cast<std::uint32_t>(list->size() + list->size() % 2);
            put32(r, page);
            put32(r + 4, 8 + 2 * count);
            for (std::size_t i = 0; i < list->size(); ++i) {
                if (firstRelocationAt == 0)
                    firstRelocationAt = r + 8;
                put16(r + 8 + 2 * static_cast<std::uint32_t>(i), 0xa000 | ((*list)[i] - page));
            }
            relocationCount += static_cast<std::uint32_t>(list->size());
            r += 8 + 2 * count;
        }

        put32(directoryAt(0), dataRva);
        put32(directoryAt(0) + 4, 0x40);
        put32(directoryAt(1), importDescriptorsRva);
        put32(directoryAt(1) + 4, 20 * 3);
        put32(directoryAt(5), relocRva);
        put32(directoryAt(5) + 4, r - relocAt);
        put32(directoryAt(9), t);
        put32(directoryAt(9) + 4, 40);
        return f;
    }
};
