// loaded_module.h: a Windows module of the host's own word size (PE32 in
// the 32-bit x86 host, PE32+ in the x86-64 one) mapped into this process and
// made ready to run, as the system's loader would: placed at its preferred
// base or relocated, its imports bound to the host's own KERNEL32.dll and
// msvcrt.dll, each section given its protection, its thread storage set up,
// its TLS callbacks and DLL entry point run for process attach. Unloading
// runs them for process detach and unmaps it. Only in the x86 Linux hosts.
#pragma once

#include "pe/image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host::pe {

class LoadedModule {
public:
    // Maps and starts the module whose file bytes these are. On failure gives
    // null and one line saying why (no file name).
    static std::unique_ptr<LoadedModule> load(const std::vector<unsigned char> &file, std::string &error);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    std::uintptr_t base() const { return base_; }
    std::uint32_t size() const { return image_.imageSize; }
    const Image &image() const { return image_; }
    bool relocated() const { return base_ != image_.preferredBase; }
    const void *descriptor() const { return reinterpret_cast<const void *>(base_ + image_.descriptorRva); }
    bool contains(std::uintptr_t address) const { return address - base_ < image_.imageSize; }

    // Windows page protection (PAGE_READONLY, ...) of the page holding
    // `address`, and the run of pages from it that share that protection.
    std::uint32_t protectionAt(std::uintptr_t address, std::uintptr_t &runStart, std::uint32_t &runSize) const;
    // Changes the protection of the pages overlapping [address, address + size);
    // gives the old protection of the first page, or 0 when the range is not
    // all inside the image or the protection is unknown.
    std::uint32_t protect(std::uintptr_t address, std::uint32_t size, std::uint32_t protection);

private:
    LoadedModule() = default;
    bool start(std::string &error);
    void stop();

    Image image_;
    std::uintptr_t base_ = 0;
    std::vector<std::uint32_t> pageProtection_;  // per page, as Windows names it
    std::vector<std::string> missingImports_;    // "KERNEL32.dll!Name", one per trap
    void *traps_ = nullptr;                      // the trap stubs of imports without an implementation
    std::size_t trapsSize_ = 0;
    int threadStorageIndex_ = -1;
    void *threadStorageBlock_ = nullptr;
    bool attached_ = false;
};

// The loaded module whose image holds `address`, or null.
LoadedModule *moduleContaining(std::uintptr_t address);

} // namespace host::pe
