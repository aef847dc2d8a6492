// loaded_module.cpp: mapping, relocating, binding, protecting, starting and
// stopping a Windows module, and the gate's question of whose code an
// address is.
#include "pe/loaded_module.h"

#include "pe/imports.h"
#include "pe/call_gate.h"
#include "pe/thread_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host::pe {

namespace {

constexpr std::uint32_t pageSize = 4096;
constexpr std::uint32_t processAttach = 1;
constexpr std::uint32_t processDetach = 0;

// Windows page protections.
constexpr std::uint32_t pageNoAccess = 0x01;
constexpr std::uint32_t pageReadOnly = 0x02;
constexpr std::uint32_t pageReadWrite = 0x04;
constexpr std::uint32_t pageWriteCopy = 0x08;
constexpr std::uint32_t pageExecute = 0x10;
constexpr std::uint32_t pageExecuteRead = 0x20;
constexpr std::uint32_t pageExecuteReadWrite = 0x40;
constexpr std::uint32_t pageExecuteWriteCopy = 0x80;

std::vector<LoadedModule *> &loadedModules() {
    static std::vector<LoadedModule *> modules;
    return modules;
}

std::uint32_t windowsProtection(std::uint32_t characteristics) {
    const bool read = characteristics & sectionRead, write = characteristics & sectionWrite,
               execute = characteristics & sectionExecute;
    if (execute)
        return write ? pageExecuteReadWrite : read ? pageExecuteRead : pageExecute;
    return write ? pageReadWrite : read ? pageReadOnly : pageNoAccess;
}

// The system's protection for a Windows one; -1 for one it does not name.
int systemProtection(std::uint32_t protection) {
    switch (protection) {
    case pageNoAccess: return PROT_NONE;
    case pageReadOnly: return PROT_READ;
    case pageReadWrite:
    case pageWriteCopy: return PROT_READ | PROT_WRITE;
    case pageExecute: return PROT_EXEC;
    case pageExecuteRead: return PROT_READ | PROT_EXEC;
    case pageExecuteReadWrite:
    case pageExecuteWriteCopy: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;
    }
}

void put32(std::uintptr_t address, std::uint32_t value) { std::memcpy(reinterpret_cast<void *>(address), &value, 4); }
// An address stored in the image: 32 bits in a PE32 one, 64 in a PE32+ one.
void putAddress(std::uintptr_t at, std::uintptr_t value) { std::memcpy(reinterpret_cast<void *>(at), &value, sizeof value); }
void putAddress(std::uintptr_t at, const void *value) { putAddress(at, reinterpret_cast<std::uintptr_t>(value)); }
std::uintptr_t getAddress(std::uintptr_t at) {
    std::uintptr_t value;
    std::memcpy(&value, reinterpret_cast<const void *>(at), sizeof value);
    return value;
}

// Where an import without an implementation leads: the module stops with
// the library and the function it called. Entered by a jump from the
// import's trap stub with the name in EAX (RDI on x86-64), on the module's
// stack.
#if defined(__i386__)
[[noreturn]] __attribute__((regparm(1), used)) void unimplementedImport(const char *name) {
#else
[[noreturn]] __attribute__((used)) void unimplementedImport(const char *name) {
#endif
    std::fprintf(stderr, "toolhost: the module called %s, which the host does not implement\n", name);
    std::fflush(stderr);
    std::abort();
}

#if defined(__i386__)
// One stub per missing import: mov $name, %eax; mov $unimplementedImport, %ecx; jmp *%ecx
constexpr std::size_t trapStubSize = 12;
void writeTrapStub(unsigned char *at, const char *name) {
    const auto nameWord = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
    const auto target = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&unimplementedImport));
    at[0] = 0xb8;
    std::memcpy(at + 1, &nameWord, 4);
    at[5] = 0xb9;
    std::memcpy(at + 6, &target, 4);
    at[10] = 0xff;
    at[11] = 0xe1;
}
#else
// One stub per missing import: movabs $name, %rdi; movabs $unimplementedImport, %rax; jmp *%rax.
// The module's call left the stack as at any function's entry.
constexpr std::size_t trapStubSize = 24;
void writeTrapStub(unsigned char *at, const char *name) {
    const auto nameWord = reinterpret_cast<std::uint64_t>(name);
    const auto target = reinterpret_cast<std::uint64_t>(&unimplementedImport);
    at[0] = 0x48;
    at[1] = 0xbf;
    std::memcpy(at + 2, &nameWord, 8);
    at[10] = 0x48;
    at[11] = 0xb8;
    std::memcpy(at + 12, &target, 8);
    at[20] = 0xff;
    at[21] = 0xe0;
    at[22] = 0xcc; // int3: never reached
    at[23] = 0xcc;
}
#endif

// The DLL entry point and the TLS callbacks take (module, reason, reserved),
// on 32-bit x86 popping them (stdcall); the gate serves them as it serves
// every call. Their answer is a BOOL: 32 bits.
std::uint32_t callWithReason(std::uintptr_t function, std::uintptr_t base, std::uint32_t reason) {
    const std::uintptr_t arguments[3] = {base, reason, 0};
    return static_cast<std::uint32_t>(callWindowsCode(function, arguments, 3));
}

} // namespace

LoadedModule *moduleContaining(std::uintptr_t address) {
    for (LoadedModule *m : loadedModules())
        if (m->contains(address))
            return m;
    return nullptr;
}

std::unique_ptr<LoadedModule> LoadedModule::load(const std::vector<unsigned char> &file, std::string &error) {
    std::optional<Image> image = parseImage(file.data(), file.size(), error);
    if (!image)
        return nullptr;
    error = kindMismatch(*image, sizeof(void *));
    if (!error.empty())
        return nullptr;
    if (!installThreadBlock(error))
        return nullptr;

    std::unique_ptr<LoadedModule> module(new LoadedModule());
    module->image_ = std::move(*image);
    const Image &im = module->image_;

    // At the preferred base when that is free, else wherever the system puts it.
    void *hint = reinterpret_cast<void *>(static_cast<std::uintptr_t>(im.preferredBase));
    void *at = mmap(hint, im.imageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) {
        error = "no room for the image (" + std::to_string(im.imageSize) + " bytes): " + std::strerror(errno);
        return nullptr;
    }
    module->base_ = reinterpret_cast<std::uintptr_t>(at);
    if (module->relocated() && !im.relocatable) {
        munmap(at, im.imageSize);
        module->base_ = 0;
        char text[96];
        std::snprintf(text, sizeof text, "the preferred base 0x%08llx is taken and the image has no relocations",
                      static_cast<unsigned long long>(im.preferredBase));
        error = text;
        return nullptr;
    }

    const std::uintptr_t base = module->base_;
    std::memcpy(at, file.data(), im.headerSize);
    for (const Section &s : im.sections)
        std::memcpy(reinterpret_cast<void *>(base + s.rva), file.data() + s.fileOffset, s.fileSize);

    // Each relocation is an address of the image's kind, the host's own size.
    if (module->relocated()) {
        const std::uintptr_t delta = base - static_cast<std::uintptr_t>(im.preferredBase);
        for (std::uint32_t rva : im.relocations)
            putAddress(base + rva, getAddress(base + rva) + delta);
    }

    // Imports: the host's implementation, or a trap naming what is missing.
    std::vector<const Import *> missing;
    for (const Import &import : im.imports) {
        if (const void *implementation = hostImplementation(import.library, import.function))
            putAddress(base + import.slotRva, implementation);
        else
            missing.push_back(&import);
    }
    if (!missing.empty()) {
        module->trapsSize_ = (missing.size() * trapStubSize + pageSize - 1) / pageSize * pageSize;
        void *traps = mmap(nullptr, module->trapsSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (traps == MAP_FAILED) {
            error = std::string("no room for the import traps: ") + std::strerror(errno);
            return nullptr; // the destructor unmaps the image
        }
        module->traps_ = traps;
        module->missingImports_.reserve(missing.size());
        for (std::size_t i = 0; i < missing.size(); ++i) {
            module->missingImports_.push_back(missing[i]->library + "!" + missing[i]->function);
            auto *stub = static_cast<unsigned char *>(traps) + i * trapStubSize;
            writeTrapStub(stub, module->missingImports_.back().c_str());
            putAddress(base + missing[i]->slotRva, stub);
        }
        mprotect(traps, module->trapsSize_, PROT_READ | PROT_EXEC);
    }

    // Each section's pages get its protection; the headers and the gaps are
    // read-only.
    module->pageProtection_.assign((im.imageSize + pageSize - 1) / pageSize, pageReadOnly);
    for (const Section &s : im.sections) {
        const std::uint32_t first = s.rva / pageSize, end = (s.rva + s.mappedSize + pageSize - 1) / pageSize;
        for (std::uint32_t p = first; p < end; ++p)
            module->pageProtection_[p] = windowsProtection(s.characteristics);
    }
    for (std::size_t p = 0; p < module->pageProtection_.size(); ++p)
        mprotect(reinterpret_cast<void *>(base + p * pageSize), pageSize,
                 systemProtection(module->pageProtection_[p]));

    loadedModules().push_back(module.get());
    if (!module->start(error))
        return nullptr;
    return module;
}

bool LoadedModule::start(std::string &error) {
    const std::uintptr_t base = base_;
    if (image_.threadStorage) {
        // The thread's block of the module's thread storage, and its index.
        const ThreadStorage &tls = *image_.threadStorage;
        std::uintptr_t *pointers = threadStoragePointers();
        for (int i = 0; i < tlsSlotCount && threadStorageIndex_ < 0; ++i)
            if (pointers[i] == 0)
                threadStorageIndex_ = i;
        if (threadStorageIndex_ < 0) {
            error = "too many modules with thread storage are loaded";
            return false;
        }
        threadStorageBlock_ = std::calloc(1, tls.templateSize + tls.zeroFill + 1);
        if (!threadStorageBlock_) {
            error = "no memory for the module's thread storage";
            return false;
        }
        std::memcpy(threadStorageBlock_, reinterpret_cast<const void *>(base + tls.templateRva), tls.templateSize);
        pointers[threadStorageIndex_] = reinterpret_cast<std::uintptr_t>(threadStorageBlock_);
        if (tls.indexRva != 0)
            put32(base + tls.indexRva, static_cast<std::uint32_t>(threadStorageIndex_));
    }

    // Attached from here on: unloading detaches, whatever happens next.
    attached_ = true;
    if (image_.threadStorage)
        for (std::uint32_t rva : image_.threadStorage->callbackRvas)
            callWithReason(base + rva, base, processAttach);
    if (image_.entryRva != 0 && callWithReason(base + image_.entryRva, base, processAttach) == 0) {
        error = "the module's entry point refused to start it";
        return false; // the destructor detaches and unmaps
    }
    return true;
}

void LoadedModule::stop() {
    if (!attached_)
        return;
    attached_ = false;
    if (image_.entryRva != 0)
        callWithReason(base_ + image_.entryRva, base_, processDetach);
    if (image_.threadStorage)
        for (std::uint32_t rva : image_.threadStorage->callbackRvas)
            callWithReason(base_ + rva, base_, processDetach);
}

LoadedModule::~LoadedModule() {
    stop();
    if (threadStorageIndex_ >= 0)
        threadStoragePointers()[threadStorageIndex_] = 0;
    std::free(threadStorageBlock_);
    auto &modules = loadedModules();
    modules.erase(std::remove(modules.begin(), modules.end(), this), modules.end());
    if (base_)
        munmap(reinterpret_cast<void *>(base_), image_.imageSize);
    if (traps_)
        munmap(traps_, trapsSize_);
}

std::uint32_t LoadedModule::protectionAt(std::uintptr_t address, std::uintptr_t &runStart, std::uint32_t &runSize) const {
    const std::size_t page = (address - base_) / pageSize;
    const std::uint32_t protection = pageProtection_[page];
    std::size_t end = page + 1;
    while (end < pageProtection_.size() && pageProtection_[end] == protection)
        ++end;
    runStart = base_ + page * pageSize;
    runSize = static_cast<std::uint32_t>((end - page) * pageSize);
    return protection;
}

std::uint32_t LoadedModule::protect(std::uintptr_t address, std::uint32_t size, std::uint32_t protection) {
    const int system = systemProtection(protection);
    if (system < 0 || size == 0 || !contains(address) || address - base_ + size > image_.imageSize)
        return 0;
    const std::size_t first = (address - base_) / pageSize;
    const std::size_t end = (address - base_ + size + pageSize - 1) / pageSize;
    if (mprotect(reinterpret_cast<void *>(base_ + first * pageSize), (end - first) * pageSize, system) != 0)
        return 0;
    const std::uint32_t old = pageProtection_[first];
    std::fill(pageProtection_.begin() + static_cast<std::ptrdiff_t>(first),
              pageProtection_.begin() + static_cast<std::ptrdiff_t>(end), protection);
    return old;
}

bool isWindowsCode(std::uintptr_t address) { return moduleContaining(address) != nullptr; }

} // namespace host::pe
