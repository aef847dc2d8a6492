// loader.cpp: opening a module file through its descriptor, and driving one
// activation of its tool through the callback table.
#include "host.h"
#include "module_call.h"
#include "windows_entries.h"
#include "descriptor/check.h"
#include "pe/image.h"
#if HOST_RUNS_WINDOWS_MODULES
#include "pe/call_gate.h"
#include "pe/loaded_module.h"
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if HOST_RUNS_WINDOWS_MODULES
namespace host::detail {
const WindowsCallGate windowsCallGate{pe::isWindowsCode, pe::callWindowsCode};
} // namespace host::detail
#endif

namespace host {

namespace {

bool isEndOfList(const ServerRecord &s) { return !s.className && !s.name && !s.activate && !s.tags; }

// Why a file cannot be opened, from the system's error number.
std::string whyNot(int error) {
    switch (error) {
    case ENOENT: return "no such file";
    case ENOTDIR: return "no such file (a part of its path is not a folder)";
    case EACCES:
    case EPERM: return "permission denied";
    case EOVERFLOW:
    case EFBIG: return "too large for a module file (more than " + std::to_string(largestModuleFile >> 20) + " MiB)";
    default: return std::strerror(error);
    }
}

// A module file as far as the host reads it before running anything: a
// Windows module's bytes; nothing of a Linux one, which the system loads.
struct ModuleFile {
    bool windows = false;
    std::vector<unsigned char> bytes;
};

// Up to `most` bytes from `fd`; false with `why` set on a read error.
bool readUpTo(int fd, std::size_t most, std::vector<unsigned char> &bytes, std::string &why) {
    bytes.resize(most);
    std::size_t got = 0;
    while (got < most) {
        const ssize_t n = read(fd, bytes.data() + got, most - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = "cannot be read: " + std::string(std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

// Checks that `path` is a readable regular file no larger than
// largestModuleFile, before reading a byte of it; then reads it if it is a
// Windows module.
bool readModuleFile(const std::string &path, ModuleFile &file, std::string &why) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        why = whyNot(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        why = "a folder, not a module file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = "not a regular file (a device, a pipe or a socket), so not a module file";
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > largestModuleFile) {
        why = "too large for a module file: " + std::to_string(info.st_size) + " bytes, more than " +
              std::to_string(largestModuleFile >> 20) + " MiB";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = whyNot(errno);
        return false;
    }
    // No further than the size stat gave, so within the limit even when
    // the file grows meanwhile.
    const auto size = static_cast<std::size_t>(info.st_size);
    std::vector<unsigned char> head;
    bool ok = readUpTo(fd, std::min<std::size_t>(2, size), head, why);
    file.windows = ok && pe::looksLikeWindowsModule(head.data(), head.size());
    if (file.windows) {
        ok = readUpTo(fd, size - head.size(), file.bytes, why);
        file.bytes.insert(file.bytes.begin(), head.begin(), head.end());
    }
    close(fd);
    return ok;
}

// The ranges of the Linux module, loaded by the system, that holds
// `address`: each of its loaded segments, readable ones for data and
// executable ones for code. No ranges when no loaded object holds it.
descriptor::ModuleImage systemModuleRanges(std::uintptr_t address) {
    struct Search {
        std::uintptr_t address;
        descriptor::ModuleImage ranges;
    } search{address, {}};
    search.ranges.pointerSize = sizeof(void *);
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            auto &s = *static_cast<Search *>(data);
            auto loaded = [&](const auto &segment) {
                return descriptor::Range{info->dlpi_addr + segment.p_vaddr, segment.p_memsz};
            };
            bool holds = false;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                holds = holds || (info->dlpi_phdr[i].p_type == PT_LOAD && loaded(info->dlpi_phdr[i]).holds(s.address, 1));
            if (!holds)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto &segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD)
                    continue;
                if (segment.p_flags & PF_R)
                    s.ranges.data.push_back(loaded(segment));
                if (segment.p_flags & PF_X)
                    s.ranges.code.push_back(loaded(segment));
            }
            return 1;
        },
        &search);
    return search.ranges;
}

// Unloads what Module::open loaded: a Windows module or a system one.
void closeModule(void *handle, pe::LoadedModule *windows) {
#if HOST_RUNS_WINDOWS_MODULES
    delete windows;
#else
    (void)windows;
#endif
    if (handle)
        dlclose(handle);
}

} // namespace

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------

bool checkModuleFile(const std::string &path, std::string &error) {
    ModuleFile file;
    std::string why;
    if (readModuleFile(path, file, why)) {
        if (!file.windows)
            return true;
        if (const auto image = pe::parseImage(file.bytes.data(), file.bytes.size(), why)) {
#if HOST_RUNS_WINDOWS_MODULES
            why = pe::kindMismatch(*image, sizeof(void *));
            if (why.empty())
                return true;
#else
            return true;
#endif
        }
    }
    error = path + ": " + why;
    return false;
}

namespace {

// A module file mapped into the process, not yet started: by the system
// (a Linux module) or by the Windows module runner.
struct MappedModule {
    void *handle = nullptr;              // a Linux module's, from dlopen
    pe::LoadedModule *windows = nullptr; // a Windows module's image
    std::uintptr_t descriptorAddress = 0; // 0 when it exports no _mod_descrip
    descriptor::ModuleImage ranges;       // where the descriptor may point
};

// Maps the file read into `file`. A Windows module is recognised by its
// content, whatever its name.
bool mapModule(const std::string &path, ModuleFile &file, MappedModule &mapped, std::string &why) {
    if (file.windows) {
#if HOST_RUNS_WINDOWS_MODULES
        std::unique_ptr<pe::LoadedModule> loaded = pe::LoadedModule::load(file.bytes, why);
        if (!loaded)
            return false;
        mapped.windows = loaded.release();
        mapped.descriptorAddress = reinterpret_cast<std::uintptr_t>(mapped.windows->descriptor());
        mapped.ranges = pe::descriptorRanges(mapped.windows->image(), mapped.windows->base());
        return true;
#else
        if (const auto image = pe::parseImage(file.bytes.data(), file.bytes.size(), why))
            why = image->kind == pe::ModuleKind::pe32
                      ? "a 32-bit Windows module (PE32): it runs only in the 32-bit host (the i386 build, under qemu-i386)"
                      : "a 64-bit Windows module (PE32+): it runs only in the x86-64 Linux host";
        return false;
#endif
    }
    dlerror();
    // A name without a folder would be looked for on the library path, not here.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    mapped.handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mapped.handle) {
        const char *reason = dlerror();
        why = std::string("not a loadable module (") + (reason ? reason : "unknown reason") + ")";
        return false;
    }
    mapped.descriptorAddress = reinterpret_cast<std::uintptr_t>(dlsym(mapped.handle, "_mod_descrip"));
    mapped.ranges = systemModuleRanges(mapped.descriptorAddress);
    return true;
}

// The first server of the layout tool class in the descriptor's list, or null.
const ServerRecord *toolServer(const ModuleDescriptor &descriptor) {
    if (descriptor.servers)
        for (const ServerRecord *s = descriptor.servers; !isEndOfList(*s); ++s)
            if (s->className && std::strcmp(s->className, LAYOUT_TOOL_CLASS) == 0)
                return s;
    return nullptr;
}

} // namespace

std::unique_ptr<Module> Module::open(const std::string &path, std::string &error, bool *refusedUnrun) {
    error.clear();
    bool unrun = true; // until startup is called
    auto fail = [&](const std::string &what) {
        error = path + ": " + what;
        if (refusedUnrun)
            *refusedUnrun = unrun;
        return nullptr;
    };

    MappedModule mapped;
    {
        ModuleFile file;
        std::string why;
        if (!readModuleFile(path, file, why) || !mapModule(path, file, mapped, why))
            return fail(why);
    }
    // From here on a failure closes the file again; after startup it also
    // shuts the module down.
    auto closeAndFail = [&](const std::string &what) {
        closeModule(mapped.handle, mapped.windows);
        return fail(what);
    };

    if (!mapped.descriptorAddress)
        return closeAndFail("no _mod_descrip symbol: not a tool module");
    // Nothing the descriptor points to is read before this passes.
    mapped.ranges.byteAt = [](std::uint64_t address) {
        return *reinterpret_cast<const unsigned char *>(static_cast<std::uintptr_t>(address));
    };
    const std::string problem = descriptor::check(mapped.ranges, mapped.descriptorAddress);
    if (!problem.empty())
        return closeAndFail(problem);
    const auto *descriptor = reinterpret_cast<const ModuleDescriptor *>(mapped.descriptorAddress);
    if (!descriptor->startup)
        return closeAndFail("_mod_descrip has no startup function");

    unrun = false;
    void *serverData = callModule(descriptor->startup);
    if (!serverData)
        return closeAndFail("startup failed (it returned null)");

    const ServerRecord *server = toolServer(*descriptor);
    if (!server || !server->activate) {
        if (descriptor->shutdown)
            callModule(descriptor->shutdown, serverData);
        return closeAndFail(server ? "the \"" LAYOUT_TOOL_CLASS "\" server has no activation function"
                                   : "no \"" LAYOUT_TOOL_CLASS "\" server in the server list");
    }

    std::unique_ptr<Module> module(new Module());
    module->handle_ = mapped.handle;
    module->windows_ = mapped.windows;
    module->descriptor_ = descriptor;
    module->server_ = server;
    module->serverData_ = serverData;
    module->path_ = path;
    return module;
}

Module::~Module() {
    if (descriptor_ && descriptor_->shutdown)
        callModule(descriptor_->shutdown, serverData_);
    closeModule(handle_, windows_);
}

void *Module::startup() const { return descriptor_->startup ? callModule(descriptor_->startup) : nullptr; }

void Module::shutdown(void *serverData) const {
    if (descriptor_->shutdown)
        callModule(descriptor_->shutdown, serverData);
}

std::string activationResultText(int result) {
    switch (result) {
    case 0: return "the tool is active";
    case 1: return "the tool could not allocate its instance";
    case 2: return "the tool could not build its panel";
    default: return "unknown activation result " + std::to_string(result);
    }
}

// ---------------------------------------------------------------------------
// Drawing: the DrawAccess functions record into the host
// ---------------------------------------------------------------------------

struct detail::DrawRecorder {
    static void begin(Host &h, int view) {
        h.drawColor_ = {0.0f, 0.0f, 0.0f, 1.0f};
        h.drawView_ = view;
    }
    static void setColor(void *drawData, const float rgba[4]) {
        if (!drawData || !rgba)
            return;
        auto &h = *static_cast<Host *>(drawData);
        for (int i = 0; i < 4; ++i)
            h.drawColor_[static_cast<std::size_t>(i)] = rgba[i];
    }
    static void drawLine(void *drawData, const double from[3], const double to[3], int coordinates) {
        if (!drawData || !from || !to)
            return;
        auto &h = *static_cast<Host *>(drawData);
        h.drawn.push_back({h.drawColor_, {from[0], from[1], from[2]}, {to[0], to[1], to[2]}, coordinates, h.drawView_});
    }
};

// ---------------------------------------------------------------------------
// Tool
// ---------------------------------------------------------------------------

Tool::Tool(Host &host, const Module &module) : host_(host) {
    if (Host::current() != &host)
        throw std::logic_error("a tool must be activated with the current host");
    callbacks_.panel = hostPanelSlot;
    slot_.callbacks = &callbacks_;
    GlobalFunc getGlobal = &Host::getGlobal;
#if HOST_GIVES_WINDOWS_X64_ENTRIES
    if (isWindowsModuleCode(module.server().activate))
        getGlobal = windows::getGlobal();
#endif
    givenGetGlobal_ = getGlobal;
    result_ = callModule(module.server().activate, activationVersion, getGlobal, &slot_, module.serverData());
}

Tool::~Tool() {
    if (result_ == 0 && !done_)
        done();
}

void *Tool::hostPanelSlot(void *) { return nullptr; }

int Tool::start(ToolEvent event) {
    return callbacks_.start && !done_ ? callModule(callbacks_.start, slot_.instance, &event) : 0;
}

int Tool::down(ToolEvent event) {
    return callbacks_.down && !done_ ? callModule(callbacks_.down, slot_.instance, &event) : 0;
}

void Tool::move(ToolEvent event) {
    if (callbacks_.move && !done_)
        callModule(callbacks_.move, slot_.instance, &event);
}

void Tool::up(ToolEvent event) {
    if (callbacks_.up && !done_)
        callModule(callbacks_.up, slot_.instance, &event);
}

void Tool::draw(int viewport) {
    if (!callbacks_.draw || done_)
        return;
    detail::DrawRecorder::begin(host_, viewport);
    DrawAccess access{};
    access.view = viewport;
    access.drawData = &host_;
    access.setColor = detail::DrawRecorder::setColor;
    access.drawLine = detail::DrawRecorder::drawLine;
#if HOST_GIVES_WINDOWS_X64_ENTRIES
    if (isWindowsModuleCode(callbacks_.draw)) {
        access.setColor = windows::entryAs<&detail::DrawRecorder::setColor, decltype(access.setColor)>();
        access.drawLine = windows::entryAs<&detail::DrawRecorder::drawLine, decltype(access.drawLine)>();
    }
#endif
    callModule(callbacks_.draw, slot_.instance, &access);
}

const char *Tool::help() {
    ToolEvent event{};
    return callbacks_.help && !done_ ? callModule(callbacks_.help, slot_.instance, &event) : nullptr;
}

int Tool::dirty() { return callbacks_.dirty && !done_ ? callModule(callbacks_.dirty, slot_.instance) : 0; }

int Tool::count() {
    ToolEvent event{};
    return callbacks_.count && !done_ ? callModule(callbacks_.count, slot_.instance, &event) : 0;
}

int Tool::handle(int index) {
    ToolEvent event{};
    double position[3] = {0.0, 0.0, 0.0};
    return callbacks_.handle && !done_ ? callModule(callbacks_.handle, slot_.instance, &event, index, position) : 0;
}

int Tool::adjust(int index) {
    ToolEvent event{};
    return callbacks_.adjust && !done_ ? callModule(callbacks_.adjust, slot_.instance, &event, index) : 0;
}

void Tool::event(int code) {
    if (callbacks_.event && !done_)
        callModule(callbacks_.event, slot_.instance, code);
}

void Tool::done() {
    if (done_)
        return;
    done_ = true;
    if (callbacks_.done)
        callModule(callbacks_.done, slot_.instance);
}

void Tool::drag(int viewport, const std::vector<std::array<double, 2>> &pixels, int flags) {
    if (pixels.empty())
        return;
    const auto &first = pixels.front();
    auto at = [&](const std::array<double, 2> &p) {
        const int dx = static_cast<int>(std::lround(p[0] - first[0]));
        const int dy = static_cast<int>(std::lround(p[1] - first[1]));
        return host_.eventAtPixel(viewport, p[0], p[1], dx, dy, flags);
    };
    down(at(first));
    for (std::size_t i = 1; i < pixels.size(); ++i)
        move(at(pixels[i]));
    up(at(pixels.back()));
}

} // namespace host
