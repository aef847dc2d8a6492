// loader.h: a module file opened through its descriptor, and one
// activation of its tool driven as Layout drives it.
#pragma once

#include "host_interface.h"
#include "scene.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

namespace pe {
class LoadedModule;
}

class Host;

// The most bytes a module file may have; the tools' files have about 250 KB.
constexpr std::uint64_t largestModuleFile = 64u << 20;

// What the host checks of a module file before running any of it: a
// readable regular file of at most largestModuleFile bytes, and for a
// Windows module its headers and its descriptor as the file holds them.
// Gives false and a message naming the file when it fails.
bool checkModuleFile(const std::string &path, std::string &error);

// A module file opened through its descriptor.
class Module {
public:
    // Checks the file as checkModuleFile does, loads it, finds
    // `_mod_descrip`, checks its sync word, version and machine and that
    // each pointer it and its server list hold leads into the module (data
    // into its image, functions into its code), calls startup and finds the
    // "LayoutTool" server. On failure gives null and a message naming the
    // file and what went wrong, and sets `refusedUnrun` (when given) if the
    // file was refused before its startup was called: not a module, one
    // for another host, or a descriptor that breaks the rules.
    static std::unique_ptr<Module> open(const std::string &path, std::string &error, bool *refusedUnrun = nullptr);
    ~Module(); // shutdown, then close the file
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    const ModuleDescriptor &descriptor() const { return *descriptor_; }
    const ServerRecord &server() const { return *server_; }
    const std::string &path() const { return path_; }
    void *serverData() const { return serverData_; } // what startup returned
    bool isWindowsModule() const { return windows_ != nullptr; }

    // The descriptor's startup and shutdown called again, as a host that
    // restarts the module would; startup gives null when there is none.
    void *startup() const;
    void shutdown(void *serverData) const;

private:
    Module() = default;
    void *handle_ = nullptr;
    pe::LoadedModule *windows_ = nullptr; // a Windows module's image, else null
    const ModuleDescriptor *descriptor_ = nullptr;
    const ServerRecord *server_ = nullptr;
    void *serverData_ = nullptr;
    std::string path_;
};

// What an activation result means, for failure messages: 0 "the tool is
// active", 1 "the tool could not allocate its instance", 2 "the tool could
// not build its panel", anything else "unknown activation result N".
std::string activationResultText(int result);

// One activation of a module's tool, driven as Layout drives it. The Module
// must outlive the Tool; the Host must be the current one.
class Tool {
public:
    // The class version the host passes to the activation.
    static constexpr int activationVersion = 1;

    // Activates the server with a fresh ToolSlot and ToolCallbacks table.
    // result() gives the activation's return code (0, 1, 2). The table is
    // handed over empty except `panel`, which holds hostPanelSlot, so a test
    // can see whether the activation left that slot alone. Throws
    // std::logic_error when `host` is not the current host.
    Tool(Host &host, const Module &module);
    ~Tool(); // calls done if the activation succeeded and done was not called
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;

    int result() const { return result_; }
    bool active() const { return result_ == 0 && !done_; }
    ToolSlot &slot() { return slot_; }
    ToolCallbacks &callbacks() { return callbacks_; }
    // The getGlobal the activation was given: Host::getGlobal, or for a
    // 64-bit Windows module its Windows x64 entry point.
    GlobalFunc givenGetGlobal() const { return givenGetGlobal_; }

    // The callbacks; each does nothing (and gives 0 or null) when its slot is
    // empty or done has been called. help, count, handle and adjust get an
    // all-zero event.
    int start(ToolEvent event);
    int down(ToolEvent event);
    void move(ToolEvent event);
    void up(ToolEvent event);
    void draw(int viewport); // records lines into host.drawn
    const char *help();
    int dirty();
    int count();
    int handle(int index);
    int adjust(int index);
    void event(int code);
    void done(); // once; later calls do nothing

    // A whole drag in one viewport, by window pixels: down at the first
    // point, a move per further point, up at the last. Deltas are the
    // pixel offsets from the first point, rounded (deltaY grows downwards).
    void drag(int viewport, const std::vector<std::array<double, 2>> &pixels, int flags = 0);

    // What the host leaves in ToolCallbacks::panel: gives null.
    static void *hostPanelSlot(void *instance);

private:
    Host &host_;
    ToolSlot slot_{};
    ToolCallbacks callbacks_{};
    GlobalFunc givenGetGlobal_ = nullptr;
    int result_ = -1;
    bool done_ = false;
};

} // namespace host
