// The 32-bit host's Windows loader on the module written byte by byte:
// imports bound to the host's functions, relocation when the preferred base
// is taken, and the trap an import without an implementation leads to.
#include "host.h"
#include "pe/imports.h"
#include "module_call.h"
#include "pe/loaded_module.h"
#include "synthetic_module.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

using host::pe::LoadedModule;

std::uint32_t wordAt(std::uintptr_t address) {
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void *>(address), 4);
    return v;
}

TEST(PeLoader, BindsEachImportToTheHostsFunction) {
    SyntheticModule m;
    std::string error;
    auto module = LoadedModule::load(m.build(), error);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->image().imports.size(), 3u);
    for (const auto &import : module->image().imports) {
        SCOPED_TRACE(import.function);
        const void *expected = host::pe::hostImplementation(import.library, import.function);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(wordAt(module->base() + import.slotRva), reinterpret_cast<std::uintptr_t>(expected));
    }
}

TEST(PeLoader, RelocatesWhenThePreferredBaseIsTaken) {
    SyntheticModule m;
    void *taken = mmap(reinterpret_cast<void *>(static_cast<std::uintptr_t>(m.preferredBase)), 0x10000, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(taken, reinterpret_cast<void *>(static_cast<std::uintptr_t>(m.preferredBase)));
    std::string error;
    auto module = LoadedModule::load(m.build(), error);
    ASSERT_TRUE(module) << error;
    EXPECT_TRUE(module->relocated());
    // The descriptor's startup and server list point into the relocated image,
    // and the module runs there.
    const auto &descriptor = *static_cast<const ModuleDescriptor *>(module->descriptor());
    EXPECT_TRUE(module->contains(reinterpret_cast<std::uintptr_t>(descriptor.startup)));
    EXPECT_STREQ(descriptor.servers[0].name, "Kelzu_Synthetic");
    module.reset();
    munmap(taken, 0x10000);
}

TEST(PeLoader, AnImageThatCannotMoveIsRefusedWhenItsPlaceIsTaken) {
    SyntheticModule m;
    std::vector<unsigned char> file = m.build();
    file[SyntheticModule::coffAt + 18] |= 0x01; // relocations stripped
    void *taken = mmap(reinterpret_cast<void *>(static_cast<std::uintptr_t>(m.preferredBase)), 0x10000, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    std::string error;
    EXPECT_FALSE(LoadedModule::load(file, error));
    EXPECT_EQ(error, "the preferred base 0x5a000000 is taken and the image has no relocations");
    munmap(taken, 0x10000);
}

// The whole path through host::Module: startup, the server, the activation.
TEST(PeLoader, TheHostOpensAndActivatesAWindowsModule) {
    const std::vector<unsigned char> bytes = SyntheticModule().build();
    const std::string path = testing::TempDir() + "synthetic_loader.p";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    host::Host host;
    std::string error;
    auto module = host::Module::open(path, error);
    ASSERT_TRUE(module) << error;
    EXPECT_TRUE(module->isWindowsModule());
    EXPECT_EQ(module->serverData(), reinterpret_cast<void *>(4));
    EXPECT_STREQ(module->server().name, "Kelzu_Synthetic");
    host::Tool tool(host, *module);
    EXPECT_EQ(tool.result(), 0);
    std::remove(path.c_str());
}

// The descriptor is checked again where the image was mapped: a pointer the
// relocations leave unadjusted leads outside a module that had to move,
// though the file, read at its preferred base, was sound.
TEST(PeLoader, ADescriptorPointerLeftUnrelocatedIsRefusedInTheMovedImage) {
    SyntheticModule m;
    std::vector<unsigned char> bytes = m.build();
    // The second relocation is the descriptor's server list: make it padding.
    bytes[m.firstRelocationAt + 2] = 0;
    bytes[m.firstRelocationAt + 3] = 0;
    const std::string path = testing::TempDir() + "synthetic_unrelocated.p";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    void *taken = mmap(reinterpret_cast<void *>(static_cast<std::uintptr_t>(m.preferredBase)), 0x10000, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(taken, reinterpret_cast<void *>(static_cast<std::uintptr_t>(m.preferredBase)));
    host::Host host;
    std::string error;
    EXPECT_FALSE(host::Module::open(path, error));
    EXPECT_EQ(error, path + ": _mod_descrip's server list at 0x5a002068 lies outside the module's image");
    munmap(taken, 0x10000);
    std::remove(path.c_str());
}

TEST(PeLoaderDeathTest, AnImportWithoutAnImplementationStopsTheRunNamingIt) {
    SyntheticModule m;
    m.imports = {{"KERNEL32.dll", "Beep"}, {"msvcrt.dll", "free"}};
    m.activationCallsFirstImport = true;
    std::string error;
    auto module = LoadedModule::load(m.build(), error); // loading is fine: nothing has called it yet
    ASSERT_TRUE(module) << error;
    const auto &descriptor = *static_cast<const ModuleDescriptor *>(module->descriptor());
    ToolCallbacks callbacks{};
    ToolSlot slot{nullptr, &callbacks};
    EXPECT_DEATH(host::callModule(descriptor.servers[0].activate, 1, &host::Host::getGlobal, &slot, nullptr),
                 "the module called KERNEL32.dll!Beep, which the host does not implement");
}

} // namespace
