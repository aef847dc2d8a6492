// The 32-bit host running the Windows files the win32 build made: the three
// plug-ins' imports, the probe modules that show how the host enters
// Windows code, and a plug-in running relocated.
#include "host.h"
#include "module_call.h"
#include "pe/image.h"
#include "pe/imports.h"
#include "pe/loaded_module.h"
#include "probe_record.h"
#include "promises_record.h"
#include "toolhost_process.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>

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

    module.reset(); // shutdown, then the entry point's detach, then each TLS callback's
    std::vector<std::string> reports;
    for (const std::string &request : host.serviceRequests)
        if (request.rfind("probe ", 0) == 0)
            reports.push_back(request);
    EXPECT_EQ(reports, (std::vector<std::string>{"probe shutdown 4", "probe detach 4", "probe TLS callback detach 4"}));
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

// Before any of a module's code runs the loader has done what Windows does:
// its runtime's _initterm calls every initializer of a range, the last one
// too, in order; its thread-local data starts as the file holds it, in the
// entry point already.
TEST(WindowsLoader, InitializersRunAndThreadDataStartsAsTheFileHoldsIt) {
    host::Host host;
    std::string error;
    auto module = host::Module::open(fixtures + "promises.p", error);
    ASSERT_TRUE(module) << error;
    host::Tool tool(host, *module);
    EXPECT_EQ(tool.result(), 1) << "the module makes no tool";
    const auto &record = *static_cast<const PromisesRecord *>(module->server().tags);
    ASSERT_EQ(record.initializersRun, 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(record.initializers, record.initializers + 3),
              (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(record.threadValueAtAttach, PROMISES_THREAD_VALUE);
    EXPECT_EQ(record.threadValueAtActivation, PROMISES_THREAD_VALUE);
}

// An entry point that answers FALSE keeps its module from being used.
TEST(WindowsLoader, AModuleWhoseEntryPointRefusesIsNotLoaded) {
    std::string error;
    auto module = host::Module::open(fixtures + "promises_refusing.p", error);
    EXPECT_FALSE(module);
    EXPECT_NE(error.find("the module's entry point refused to start it"), std::string::npos) << error;
}

// A copy of a plug-in whose descriptor, or its server record, holds one
// pointer that leads outside the image or into its data where code belongs.
// Every command refuses it with one line and exit status 2, before running
// any of it.
class BrokenDescriptor {
public:
    explicit BrokenDescriptor(const std::string &tool) : bytes_(readFile(plugin(tool))) {
        std::string error;
        auto image = host::pe::parseImage(bytes_.data(), bytes_.size(), error);
        if (!image)
            throw std::runtime_error(plugin(tool) + ": " + error);
        image_ = *image;
        descriptor_ = offsetOf(image_.descriptorRva);
        server_ = offsetOf(word(descriptor_ + 20) - image_.preferredBase);
    }
    std::uint32_t base() const { return image_.preferredBase; }
    std::uint32_t descriptorAddress() const { return image_.preferredBase + image_.descriptorRva; }
    std::uint32_t addressOf(const std::string &section) const {
        for (const auto &s : image_.sections)
            if (s.name == section)
                return image_.preferredBase + s.rva;
        throw std::runtime_error("no section " + section);
    }
    std::uint32_t word(std::uint32_t at) const {
        return bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 | static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
    }
    void put(std::uint32_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    // File offsets of the descriptor and of the first server record.
    std::uint32_t descriptor() const { return descriptor_; }
    std::uint32_t server() const { return server_; }
    std::uint32_t offsetOf(std::uint32_t rva) const {
        for (const auto &s : image_.sections)
            if (rva >= s.rva && rva - s.rva < s.fileSize)
                return s.fileOffset + (rva - s.rva);
        throw std::runtime_error("RVA outside the file");
    }
    std::vector<unsigned char> &bytes() { return bytes_; }
    void write(const std::string &path) const {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes_.data()),
                                                    static_cast<std::streamsize>(bytes_.size()));
    }

private:
    std::vector<unsigned char> bytes_;
    host::pe::Image image_;
    std::uint32_t descriptor_ = 0, server_ = 0;
};

std::string hexWord(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v));
    return text;
}

TEST(WindowsPlugins, EachDescriptorPointerOutsideItsPlaceIsRefusedWithExitTwo) {
    const struct Case {
        const char *what;
        std::function<std::string(BrokenDescriptor &)> breakIt; // gives the message
    } cases[] = {
        {"the server list outside the image", [](BrokenDescriptor &p) {
             p.put(p.descriptor() + 20, 0x10);
             return std::string("_mod_descrip's server list at 0x00000010 lies outside the module's image");
         }},
        {"startup in the data", [](BrokenDescriptor &p) {
             p.put(p.descriptor() + 12, p.descriptorAddress());
             return "_mod_descrip's startup function at " + hexWord(p.descriptorAddress()) +
                    " lies outside the module's code";
         }},
        {"shutdown outside the image", [](BrokenDescriptor &p) {
             p.put(p.descriptor() + 16, 0xfffffff0);
             return std::string("_mod_descrip's shutdown function at 0xfffffff0 lies outside the module's code");
         }},
        {"the class name outside the image", [](BrokenDescriptor &p) {
             p.put(p.server(), 0x20);
             return std::string("server 1's class name at 0x00000020 lies outside the module's image");
         }},
        {"the server's name never ended", [](BrokenDescriptor &p) {
             // The name is filled in when the module starts; here it leads to
             // the read-only data, turned into one long run of letters.
             const std::uint32_t name = p.addressOf(".rdata");
             p.put(p.server() + 4, name);
             std::fill_n(p.bytes().begin() + p.offsetOf(name - p.base()), 300, 'a');
             return "server 1's name at " + hexWord(name) + " is not ended within 255 characters";
         }},
        {"the activation in the data", [](BrokenDescriptor &p) {
             p.put(p.server() + 8, p.descriptorAddress());
             return "server 1's activation function at " + hexWord(p.descriptorAddress()) +
                    " lies outside the module's code";
         }},
    };
    std::string folder = testing::TempDir() + "broken_descriptor_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BrokenDescriptor broken("pellwyn");
        const std::string message = c.breakIt(broken);
        broken.write(folder + "/broken.p");
        toolhost_test::writeText(folder + "/case.json", "{\"module\": \"broken.p\", \"steps\": []}");
        const toolhost_test::Ran run = toolhost_test::toolhost({"run", "case.json"}, folder);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("broken.p: " + message), std::string::npos) << run.err;
    }
    // The same refusal from the other commands that load a module.
    BrokenDescriptor broken("pellwyn");
    broken.put(broken.descriptor() + 20, 0x10);
    broken.write(folder + "/broken.p");
    for (const std::vector<std::string> &command : {std::vector<std::string>{"panel", "broken.p"},
                                                    std::vector<std::string>{"validate", "broken.p"}}) {
        SCOPED_TRACE(command[0]);
        const toolhost_test::Ran run = toolhost_test::toolhost(command, folder);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("server list at 0x00000010 lies outside the module's image"), std::string::npos)
            << run.err;
    }
}

} // namespace
