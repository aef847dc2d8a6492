// The x86-64 host running the 64-bit plug-ins the win64 build made: their
// imports against the host's, a plug-in running relocated, a function put in
// place of the host's own in a service record, and copies of a
// plug-in with one descriptor pointer out of its place, refused by toolhost
// with one line and exit status 2.
#include "host.h"
#include "pe/image.h"
#include "pe/imports.h"
#include "toolhost_process.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string plugin(const std::string &tool) { return std::string(WINDOWS_BUILD) + "/" + tool + "/" + tool + ".p"; }

host::pe::Image imageOf(const Bytes &bytes) {
    std::string error;
    auto image = host::pe::parseImage(bytes.data(), bytes.size(), error);
    if (!image)
        throw std::runtime_error(error);
    return *image;
}

// A new import in a plug-in fails here the day it appears, naming it.
TEST(Windows64Plugins, AreX8664ImagesWhoseEveryImportHasAnImplementationInTheHost) {
    for (const char *tool : {"pellwyn", "tamsery", "vestral"}) {
        SCOPED_TRACE(plugin(tool));
        const Bytes bytes = readFile(plugin(tool));
        ASSERT_FALSE(bytes.empty()) << "no file: build the win64 preset first";
        const host::pe::Image image = imageOf(bytes);
        EXPECT_EQ(image.kind, host::pe::ModuleKind::pe32Plus);
        EXPECT_TRUE(image.threadStorage);
        EXPECT_FALSE(image.imports.empty());
        for (const auto &import : image.imports)
            EXPECT_NE(host::pe::hostImplementation(import.library, import.function), nullptr)
                << import.library << "!" << import.function << " has no implementation in the host";
    }
}

// A plug-in whose preferred base is taken runs relocated, with the same keys.
TEST(Windows64Plugins, ARelocatedPluginKeysTheSame) {
    const host::pe::Image image = imageOf(readFile(plugin("pellwyn")));
    auto dragKeys = [&](bool relocate) {
        void *taken = MAP_FAILED;
        if (relocate)
            taken = mmap(reinterpret_cast<void *>(image.preferredBase), 0x1000, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        std::vector<double> keys;
        {
            host::Host host;
            std::string error;
            auto module = host::Module::open(plugin("pellwyn"), error);
            EXPECT_TRUE(module) << error;
            if (!module)
                return keys;
            const auto descriptor = reinterpret_cast<std::uintptr_t>(&module->descriptor());
            EXPECT_EQ(descriptor - image.preferredBase >= image.imageSize, relocate);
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

// What a drag through a module of either kind did, with one envelope
// function of the host's record replaced or emptied before the tool started.
struct Outcome {
    std::vector<double> keys;
    int replacedCalls = 0;
};

EnvelopeService hostOwnEnvelope{};
int replacedCalls = 0;

KeyId countedCreateKey(EnvelopeId envelope, double time, double value) {
    ++replacedCalls;
    return hostOwnEnvelope.createKey(envelope, time, value);
}

int countedSetKeyValue(EnvelopeId envelope, KeyId key, int attribute, void *value) {
    ++replacedCalls;
    return hostOwnEnvelope.setKeyValue(envelope, key, attribute, value);
}

Outcome dragWithEnvelope(const std::string &path, const std::function<void(EnvelopeService &)> &change) {
    Outcome outcome;
    host::Host host;
    hostOwnEnvelope = host.envelopeRecord;
    replacedCalls = 0;
    change(host.envelopeRecord);
    std::string error;
    auto module = host::Module::open(path, error);
    EXPECT_TRUE(module) << error;
    if (!module)
        return outcome;
    host::Item &a = host.scene.addItem("a", {1, 2, 3});
    host.scene.addItem("b", {-2, 0.5, 4});
    host.scene.select({&a, host.scene.find("b")});
    host::Tool tool(host, *module);
    EXPECT_EQ(tool.result(), 0);
    tool.drag(0, {{500, 400}, {520, 390}, {537, 381}});
    for (const host::Item &item : host.scene.items())
        for (const char *channel : {"Position.X", "Position.Y", "Position.Z"})
            for (const host::Key &key : item.channel(channel)->envelope.keys())
                outcome.keys.push_back(key.value);
    outcome.replacedCalls = replacedCalls;
    return outcome;
}

// The 64-bit plug-in calls the host's own envelope functions without going
// through the record; a function a test puts in their place, or a null, must
// still reach it as it reaches the native module.
TEST(Windows64Plugins, AFunctionPutInPlaceOfTheHostsOwnReachesThePluginAsTheNativeModule) {
    struct Case {
        const char *name;
        std::function<void(EnvelopeService &)> change;
        int calls; // of the replacing function: the first move creates the
                   // six keys of two items, the second sets them
    };
    const Case cases[] = {
        {"the host's own", [](EnvelopeService &) {}, 0},
        {"createKey counted", [](EnvelopeService &e) { e.createKey = countedCreateKey; }, 6},
        {"setKeyValue counted", [](EnvelopeService &e) { e.setKeyValue = countedSetKeyValue; }, 6},
        {"createKey empty", [](EnvelopeService &e) { e.createKey = nullptr; }, 0},
        {"findKey empty", [](EnvelopeService &e) { e.findKey = nullptr; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome native = dragWithEnvelope(PELLWYN_MODULE, c.change);
        const Outcome windows = dragWithEnvelope(plugin("pellwyn"), c.change);
        EXPECT_EQ(native.replacedCalls, c.calls);
        EXPECT_EQ(windows.replacedCalls, native.replacedCalls);
        EXPECT_EQ(windows.keys, native.keys);
    }
}

std::string hexAddress(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(v));
    return text;
}

// Each 64-bit pointer of the descriptor and its server record led outside
// its place, in a copy of a real plug-in.
TEST(Windows64Plugins, EachDescriptorPointerOutsideItsPlaceIsRefusedWithExitTwo) {
    const Bytes original = readFile(plugin("pellwyn"));
    const host::pe::Image image = imageOf(original);
    auto offsetOf = [&](std::uint64_t rva) -> std::size_t {
        for (const auto &s : image.sections)
            if (rva >= s.rva && rva - s.rva < s.fileSize)
                return s.fileOffset + (rva - s.rva);
        throw std::runtime_error("RVA outside the file");
    };
    auto get = [](const Bytes &b, std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | b[at + static_cast<std::size_t>(i)];
        return v;
    };
    auto put = [](Bytes &b, std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    const std::size_t descriptor = offsetOf(image.descriptorRva);
    const std::size_t server = offsetOf(get(original, descriptor + 32) - image.preferredBase);
    const std::uint64_t descriptorAddress = image.preferredBase + image.descriptorRva;
    const struct Case {
        const char *what;
        std::size_t at;
        std::uint64_t value;
        std::string message;
    } cases[] = {
        {"the server list outside the image", descriptor + 32, 0x10,
         "_mod_descrip's server list at 0x00000010 lies outside the module's image"},
        {"startup in the data", descriptor + 16, descriptorAddress,
         "_mod_descrip's startup function at " + hexAddress(descriptorAddress) + " lies outside the module's code"},
        {"shutdown past 4 GiB", descriptor + 24, 0xfffffffffffffff0ull,
         "_mod_descrip's shutdown function at 0xfffffffffffffff0 lies outside the module's code"},
        {"the class name outside the image", server, 0x20,
         "server 1's class name at 0x00000020 lies outside the module's image"},
        {"the activation in the data", server + 16, descriptorAddress,
         "server 1's activation function at " + hexAddress(descriptorAddress) + " lies outside the module's code"},
    };
    std::string folder = testing::TempDir() + "broken_descriptor64_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    toolhost_test::writeText(folder + "/case.json", "{\"module\": \"broken.p\", \"steps\": []}");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes broken = original;
        put(broken, c.at, c.value);
        std::ofstream(folder + "/broken.p", std::ios::binary)
            .write(reinterpret_cast<const char *>(broken.data()), static_cast<std::streamsize>(broken.size()));
        for (const std::vector<std::string> &command :
             {std::vector<std::string>{"run", "case.json"}, std::vector<std::string>{"panel", "broken.p"}}) {
            const toolhost_test::Ran run = toolhost_test::toolhost(command, folder);
            EXPECT_EQ(run.status, 2) << command[0];
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find("broken.p: " + c.message), std::string::npos) << run.err;
        }
    }
}

} // namespace
