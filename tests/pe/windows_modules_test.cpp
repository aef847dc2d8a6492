// The 32-bit host running the Windows files the win32 build made: the three
// plug-ins' imports, the probe modules that show how the host enters
// Windows code, and a plug-in running relocated.
#include "host.h"
#include "module_call.h"
#include "pe/image.h"
#include "pe/imports.h"
#include "pe/loaded_module.h"
#include "probe_record.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>

namespace {

const std::string plugins = WINDOWS_BUILD;
const std::string fixtures = WINDOWS_BUILD "/tests/windows/fixtures/";

std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string plugin(const std::string &tool) { return plugins + "/" + tool + "/" + tool + ".p"; }

// A new import in a plug-in fails here the day it appears, naming it.
TEST(WindowsPlugins, EveryImportHasAnImplementationInTheHost) {
    for (const char *tool : {"pellwyn", "tamsery", "vestral"}) {
        SCOPED_TRACE(plugin(tool));
        const auto bytes = readFile(plugin(tool));
        ASSERT_FALSE(bytes.empty()) << "no file: build the win32 preset first";
        std::string error;
        auto image = host::pe::parseImage(bytes.data(), bytes.size(), error);
        ASSERT_TRUE(image) << error;
        EXPECT_FALSE(image->imports.empty());
        for (const auto &import : image->imports)
            EXPECT_NE(host::pe::hostImplementation(import.library, import.function), nullptr)
                << import.library << "!" << import.function << " has no implementation in the host";
    }
}

// A plug-in whose preferred base is taken runs relocated, with the same keys.
TEST(WindowsPlugins, ARelocatedPluginKeysTheSame) {
    auto dragKeys = [](bool relocate) {
        const auto bytes = readFile(plugin("pellwyn"));
        std::string error;
        auto image = host::pe::parseImage(bytes.data(), bytes.size(), error);
        EXPECT_TRUE(image) << error;
        void *taken = MAP_FAILED;
        if (relocate && image)
            taken = mmap(reinterpret_cast<void *>(static_cast<std::uintptr_t>(image->preferredBase)), 0x1000,
                         PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        std::vector<double> keys;
        {
            host::Host host;
            auto module = host::Module::open(plugin("pellwyn"), error);
            EXPECT_TRUE(module) << error;
            if (!module)
                return keys;
            // Where the descriptor ended up says whether the image moved.
            const auto descriptor = reinterpret_cast<std::uintptr_t>(&module->descriptor());
            EXPECT_EQ(descriptor - image->preferredBase >= image->imageSize, relocate);
            host::Item &a = host.scene.addItem("a", {1, 2, 3});
            host.scene.addItem("b", {-2, 0.5, 4});
            host.scene.select({&a, host.scene.find("b")});
            host::Tool tool(host, *module);
            EXPECT_EQ(tool.result(), 0);
            tool.drag(0, {{500, 400}, {537, 381}});
            for (const host::Item &item : host.scene.items())
                for (const char *channel : {"Position.X", "Position.Y", "Position.Z"})
                    for (const host::Key &key : item.channel(channel)->envelope.keys())
                        keys.push_back(key.value);
        }
        if (taken != MAP_FAILED)
            munmap(taken, 0x1000);
        return keys;
    };
    const std::vector<double> placed = dragKeys(false), relocated = dragKeys(true);
    EXPECT_EQ(placed.size(), 6u);
    EXPECT_EQ(placed, relocated);
}

// Every entry into a Windows module is made with the stack 4 bytes past a
// 16-byte boundary, as 32-bit Windows callers may leave it.
TEST(WindowsStack, EveryEntryIsMadeFourBytesOffSixteenByteAlignment) {
    host::Host host;
    std::string error;
    auto module = host::Module::open(fixtures + "probe.p", error);
    ASSERT_TRUE(module) << error;
    {
        host::Tool tool(host, *module);
        ASSERT_EQ(tool.result(), 0);
        const ToolEvent event = host.eventAt(0, {0, 0, 0});
        tool.start(event);
        tool.down(event);
        tool.move(event);
        tool.up(event);
        tool.draw(0);
        tool.help();
        tool.dirty();
        tool.count();
        tool.handle(0);
        tool.adjust(0);
        tool.event(1);
        host::Panel &panel = *host.currentPanel();
        host.press(*panel.find("Press"));
        host.closePanel(panel);
    }
    const auto &record = *static_cast<const ProbeRecord *>(module->server().tags);
    std::set<std::string> seen;
    for (std::uint32_t i = 0; i < record.count; ++i) {
        seen.insert(record.entries[i].name);
        EXPECT_EQ(record.entries[i].stackAtCall % 16, 4u) << record.entries[i].name;
    }
    const std::set<std::string> expected{"DLL entry point", "TLS callback", "startup", "activation", "start",
                                         "down", "move", "up", "draw", "help", "dirty", "count", "handle",
                                         "adjust", "event", "control handler", "close callback", "done"};
    EXPECT_EQ(seen, expected);

    module.reset(); // shutdown, then the entry point's detach
    for (const char *report : {"probe shutdown 4", "probe detach 4"})
        EXPECT_NE(std::find(host.serviceRequests.begin(), host.serviceRequests.end(), report),
                  host.serviceRequests.end())
            << report;
}

// A module that trusts a 16-byte-aligned stack runs when it gets one, and
// faults on its aligned SSE move when entered as Windows enters it.
TEST(WindowsStackDeathTest, AModuleThatAssumesAnAlignedStackIsCaught) {
    host::Host host;
    std::string error;
    auto module = host::Module::open(fixtures + "probe_assumes_aligned.p", error);
    ASSERT_TRUE(module) << error;
    const ActivateFunc activate = module->server().activate;
    {
        // Called straight from here, the stack is 16-byte aligned as this
        // program keeps it.
        ToolCallbacks callbacks{};
        ToolSlot slot{nullptr, &callbacks};
        EXPECT_EQ(activate(1, &host::Host::getGlobal, &slot, module->serverData()), 0);
    }
    EXPECT_EXIT(host::Tool(host, *module), testing::KilledBySignal(SIGSEGV), "");
}

TEST(WindowsStackDeathTest, AMissingImportStopsTheRunNamingIt) {
    host::Host host;
    std::string error;
    auto module = host::Module::open(fixtures + "probe_missing_import.p", error);
    ASSERT_TRUE(module) << error;
    EXPECT_DEATH(host::Tool(host, *module), "the module called KERNEL32.dll!Beep, which the host does not implement");
}

} // namespace
