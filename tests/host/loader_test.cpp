// The loader and the tool driver, against the probe module and its broken
// variants (built next to these tests).
#include "host.h"
#include "probe_log.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace host;

namespace {

// The probe's record of calls. Holding our own reference keeps the module
// loaded, so the record outlives the Module that closes the file.
class ProbeRecord {
public:
    // The library is opened with RTLD_NOW, so unresolved symbols fail here, and the resulting
    // dlerror text becomes the exception message.
    explicit ProbeRecord(const char *path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(dlerror());
        // probe_log is the probe's exported record. The module under test and this handle name the
        // same library, so both see one copy of the record.
        log_ = static_cast<ProbeLog *>(dlsym(handle_, "probe_log"));
        if (!log_)
            throw std::runtime_error("no probe_log");
        // Zeroing here gives every test counts that start at zero, whatever an earlier load of the
        // same library left in the record.
        std::memset(log_, 0, sizeof *log_);
    }
    ~ProbeRecord() { dlclose(handle_); }
    ProbeRecord(const ProbeRecord &) = delete;
    ProbeRecord &operator=(const ProbeRecord &) = delete;
    // This gives read-only access, so a test can read the module's counters, as in
    // probe->startups, but never change them.
    const ProbeLog *operator->() const { return log_; }

private:
    void *handle_;
    ProbeLog *log_ = nullptr;
};

// Every refusal must return no Module, begin with the path and ": ", and contain each listed
// fragment somewhere in the message.
TEST(Loader, ExplainsEachFailureNamingTheFile) {
    const std::string junk = ::testing::TempDir() + "host_loader_junk.p";
    // The temporary stream writes the text and is closed at the end of this statement, leaving a
    // plain text file for the loader to reject.
    std::ofstream(junk) << "not a shared library\n";

    struct Case {
        std::string path;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"/nonexistent/dir/tool.p", {"no such file"}},
        {junk, {"not a loadable module", "("}},
        {PROBE_NO_DESCRIPTOR, {"no _mod_descrip"}},
        {PROBE_BAD_SYNC, {"sync word", "expected 0x04121994", "found 0x19940412"}},
        {PROBE_BAD_VERSION, {"version", "expected 3", "found 2"}},
        {PROBE_BAD_MACHINE, {"machine", "expected 0x00000300", "found 0x00000200"}},
        {PROBE_NO_TOOL, {"no \"LayoutTool\" server"}},
    };
    for (const Case &c : cases) {
        std::string error;
        // On failure, open returns nullptr and leaves the reason in error.
        EXPECT_EQ(Module::open(c.path, error), nullptr) << c.path;
        // rfind with start position 0 can only match at the very beginning, so this checks that
        // the message starts with the path.
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
        for (const std::string &m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << "\"" << error << "\" should mention \"" << m << "\"";
    }
}

// A descriptor that points outside the module, or to its data where code
// belongs, is refused before the host follows the pointer or starts it.
TEST(Loader, RefusesADescriptorPointingOutsideTheModuleBeforeStartingIt) {
    const struct Case {
        const char *path;
        std::vector<std::string> mentions;
    } cases[] = {
        {PROBE_SERVERS_OUTSIDE, {"_mod_descrip's server list at 0x00000010 lies outside the module's image"}},
        {PROBE_STARTUP_IN_DATA, {"_mod_descrip's startup function at 0x", "lies outside the module's code"}},
        {PROBE_ACTIVATION_IN_DATA, {"server 1's activation function at 0x", "lies outside the module's code"}},
        {PROBE_CLASS_OUTSIDE, {"server 1's class name at 0x00000020 lies outside the module's image"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The record is opened before Module::open, so startups is already zeroed when the loader
        // runs. That lets the check below show the module was never started.
        ProbeRecord probe(c.path);
        std::string error;
        EXPECT_EQ(Module::open(c.path, error), nullptr);
        EXPECT_EQ(error.rfind(std::string(c.path) + ": ", 0), 0u) << error;
        for (const std::string &m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << "\"" << error << "\" should mention \"" << m << "\"";
        // A count of zero proves the bad pointer was caught before the startup function ran.
        EXPECT_EQ(probe->startups, 0);
    }
}

// The size limit itself: a file of exactly 64 MiB passes the look before
// reading, one byte more is refused for its size.
TEST(Loader, AModuleFileMayHoldUpTo64MiB) {
    std::string folder = ::testing::TempDir() + "host_loader_size_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why the string's own writable buffer is
    // passed in.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string atLimit = folder + "/at.p", past = folder + "/past.p";
    // In the comma expression, the temporary ofstream creates the empty file and closes it. Then
    // c_str() is what truncate receives, and truncate extends the file to exactly
    // largestModuleFile bytes.
    ASSERT_EQ(truncate((std::ofstream(atLimit), atLimit.c_str()), largestModuleFile), 0); // sparse
    ASSERT_EQ(truncate((std::ofstream(past), past.c_str()), largestModuleFile + 1), 0);
    std::string error;
    EXPECT_TRUE(checkModuleFile(atLimit, error)) << error;
    EXPECT_FALSE(checkModuleFile(past, error));
    // 67108865 is largestModuleFile + 1, that is 64 × 1024 × 1024 + 1, and the message gives that
    // exact byte count.
    EXPECT_EQ(error, past + ": too large for a module file: 67108865 bytes, more than 64 MiB");
    std::remove(atLimit.c_str());
    std::remove(past.c_str());
    rmdir(folder.c_str());
}

// A file that cannot be a module is refused by its true cause before a
// byte of it is read: too large, a folder, unreadable, absent, a device.
TEST(Loader, RefusesAFileThatCannotBeAModuleByItsCause) {
    std::string folder = ::testing::TempDir() + "host_loader_files_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string big = folder + "/big.p", sub = folder + "/folder.p", locked = folder + "/locked.p";
    // 65 << 20 is 65 × 1048576 = 68157440, which is the size named in the expected message.
    ASSERT_EQ(truncate((std::ofstream(big), big.c_str()), 65 << 20), 0); // sparse: 65 MiB of nothing
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    std::ofstream(locked) << "MZ";
    // Mode 0 removes every permission, so a process that is not root cannot open the file for
    // reading.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);

    struct Case {
        std::string path, message;
    };
    std::vector<Case> cases = {
        {big, "too large for a module file: 68157440 bytes, more than 64 MiB"},
        {sub, "a folder, not a module file"},
        {folder + "/absent.p", "no such file"},
        {big + "/inside.p", "no such file (a part of its path is not a folder)"},
        {"/dev/zero", "not a regular file (a device, a pipe or a socket), so not a module file"},
    };
    // The locked case is only added when it can actually fail.
    if (geteuid() != 0) // root reads whatever the mode says
        cases.push_back({locked, "permission denied"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string error, checked;
        EXPECT_EQ(Module::open(c.path, error), nullptr);
        EXPECT_EQ(error, c.path + ": " + c.message);
        // checkModuleFile must give the same text that open gave, which shows open's refusal comes
        // from this check on the file.
        EXPECT_FALSE(checkModuleFile(c.path, checked));
        EXPECT_EQ(checked, error);
    }
    std::remove(big.c_str());
    std::remove(locked.c_str());
    rmdir(sub.c_str());
    rmdir(folder.c_str());
}

TEST(Loader, ShutsDownAModuleThatStartedButOffersNoTool) {
    // Both records hold their libraries loaded, so their counters can still be read after each
    // failed open.
    ProbeRecord noTool(PROBE_NO_TOOL);
    ProbeRecord badSync(PROBE_BAD_SYNC);
    std::string error;
    // This probe starts but has no tool server, so the loader must shut it down again before it
    // fails.
    EXPECT_EQ(Module::open(PROBE_NO_TOOL, error), nullptr);
    EXPECT_EQ(noTool->startups, 1);
    EXPECT_EQ(noTool->shutdowns, 1);
    EXPECT_EQ(Module::open(PROBE_BAD_SYNC, error), nullptr);
    EXPECT_EQ(badSync->startups, 0); // never started: nothing to shut down
    EXPECT_EQ(badSync->shutdowns, 0);
}

TEST(Loader, OpensAModuleAndShutsItDownWhenClosed) {
    ProbeRecord probe(PROBE_MODULE);
    // The error string starts out non-empty so the check below shows that a successful open clears
    // it.
    std::string error = "left from before";
    {
        // module lives only inside this block, and leaving the block is what triggers the shutdown
        // checked after it.
        auto module = Module::open(PROBE_MODULE, error);
        ASSERT_NE(module, nullptr) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(module->path(), PROBE_MODULE);
        EXPECT_STREQ(module->server().className, LAYOUT_TOOL_CLASS);
        EXPECT_STREQ(module->server().name, "Probe");
        EXPECT_EQ(module->descriptor().version, MODULE_VERSION);
        EXPECT_EQ(module->serverData(), reinterpret_cast<void *>(4));
        EXPECT_EQ(probe->startups, 1);
        EXPECT_EQ(probe->shutdowns, 0);
    }
    EXPECT_EQ(probe->shutdowns, 1);
    EXPECT_EQ(probe->shutdownData, reinterpret_cast<void *>(4));
}

TEST(Loader, DescribesActivationResults) {
    EXPECT_EQ(activationResultText(0), "the tool is active");
    EXPECT_EQ(activationResultText(1), "the tool could not allocate its instance");
    EXPECT_EQ(activationResultText(2), "the tool could not build its panel");
    // A code with no text of its own is reported by its number.
    EXPECT_EQ(activationResultText(7), "unknown activation result 7");
}

// ---------------------------------------------------------------------------

class ToolDriving : public ::testing::Test {
protected:
    // Members are built in declaration order. The probe record is zeroed before the Host exists
    // and before the module is opened, and the module is destroyed before h and probe.
    ProbeRecord probe{PROBE_MODULE};
    Host h;
    std::string error;
    std::unique_ptr<Module> module = Module::open(PROBE_MODULE, error);

    // An initializer cannot use ASSERT, so a failed open is reported here with its error text and
    // stops the test.
    void SetUp() override { ASSERT_NE(module, nullptr) << error; }
};

TEST_F(ToolDriving, ActivationReceivesTheHostAndFillsTheTable) {
    // Constructing a Tool runs the module's activation, and its result is kept in result().
    Tool tool(h, *module);
    ASSERT_EQ(tool.result(), 0) << activationResultText(tool.result());
    EXPECT_TRUE(tool.active());
    EXPECT_EQ(probe->activationVersion, Tool::activationVersion);
    EXPECT_EQ(probe->activationGlobal, &Host::getGlobal);
    EXPECT_EQ(probe->activationServerData, module->serverData());
    // The slot points at the Tool's own callback table, which activation filled in.
    EXPECT_EQ(tool.slot().callbacks, &tool.callbacks());
    EXPECT_NE(tool.slot().instance, nullptr);
    EXPECT_EQ(tool.callbacks().panel, &Tool::hostPanelSlot);
    // Activation built a panel through the host, which made it the current panel and opened it.
    ASSERT_NE(h.currentPanel(), nullptr);
    EXPECT_TRUE(h.currentPanel()->open);
}

TEST_F(ToolDriving, CallbacksReachTheInstanceWithTheirArguments) {
    Tool tool(h, *module);
    EXPECT_STREQ(tool.help(), "probe help");
    EXPECT_EQ(tool.count(), 0);
    EXPECT_EQ(tool.handle(4), 5);
    EXPECT_EQ(tool.adjust(3), 6);
    tool.event(1);
    tool.event(2);
    EXPECT_EQ(tool.dirty(), 3); // the probe sums event codes in its instance
    // The event is in viewport 1 with offsets 5 and -6. The probe adds "S" to its trace for a
    // start and stores the event's fields at index 0.
    EXPECT_EQ(tool.start(h.eventAt(1, {0, 0, 0}, 5, -6, EVENT_FLAG_MODIFIER)), 1);
    EXPECT_STREQ(probe->trace, "S");
    EXPECT_EQ(probe->deltaX[0], 5);
    EXPECT_EQ(probe->deltaY[0], -6);
    EXPECT_EQ(probe->viewport[0], 1);
    EXPECT_EQ(probe->flags[0], EVENT_FLAG_MODIFIER);
}

TEST_F(ToolDriving, DoneRunsOnceAndSilencesTheCallbacks) {
    {
        Tool tool(h, *module);
        // Calling done a second time has no effect: dones stays at 1 and the panel is destroyed
        // once.
        tool.done();
        tool.done();
        EXPECT_FALSE(tool.active());
        // After done, every callback returns null or 0, draw draws nothing and the probe's trace
        // stays empty.
        EXPECT_EQ(tool.help(), nullptr);
        EXPECT_EQ(tool.dirty(), 0);
        EXPECT_EQ(tool.down(h.eventAt(0, {0, 0, 0})), 0);
        tool.draw(0);
        EXPECT_STREQ(probe->trace, "");
        EXPECT_TRUE(h.drawn.empty());
    }
    EXPECT_EQ(probe->dones, 1);
    EXPECT_EQ(h.panels.back().destroyCalls, 1);

    { Tool forgotten(h, *module); } // the destructor ends an active tool
    EXPECT_EQ(probe->dones, 2);
}

TEST_F(ToolDriving, FailedActivationLeavesTheTableAlone) {
    // A failed createPanel makes activation return 2. The text for 2 says the tool could not build
    // its panel.
    h.faults.createPanelFails = true;
    {
        Tool tool(h, *module);
        EXPECT_EQ(tool.result(), 2);
        EXPECT_FALSE(tool.active());
        const ToolCallbacks &c = tool.callbacks();
        EXPECT_TRUE(!c.done && !c.draw && !c.help && !c.dirty && !c.count && !c.handle && !c.start &&
                    !c.adjust && !c.down && !c.move && !c.up && !c.event);
        // Only the panel entry, which the host supplies, is set. Every entry the module would fill
        // is left null.
        EXPECT_EQ(c.panel, &Tool::hostPanelSlot);
        // A start on an inactive tool returns 0 and reaches nothing.
        EXPECT_EQ(tool.start(h.eventAt(0, {0, 0, 0})), 0);
    }
    EXPECT_EQ(probe->dones, 0);
}

TEST_F(ToolDriving, DrawRecordsEachLineInTheColourOfItsMoment) {
    Tool tool(h, *module);
    const std::array<float, 4> black{0, 0, 0, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 0.5f};
    // View 2 is drawn first, so view 0's draw would show any colour left over from the earlier
    // draw.
    for (int view : {2, 0}) {
        h.drawn.clear();
        tool.draw(view);
        ASSERT_EQ(h.drawn.size(), 4u);
        EXPECT_EQ(h.drawn[0].color, black) << "each draw starts from black";
        EXPECT_EQ(h.drawn[1].color, red);
        EXPECT_EQ(h.drawn[2].color, green);
        EXPECT_EQ(h.drawn[3].color, green);
        // The probe puts the view number in the x of the first point of its second line.
        EXPECT_EQ(h.drawn[1].from, Vec3({static_cast<double>(view), 0, 0}));
        EXPECT_EQ(h.drawn[1].to, Vec3({1, 2, 3}));
        EXPECT_EQ(h.drawn[1].coordinates, DRAW_WINDOW_COORDINATES);
        // The last line uses coordinates 2 rather than DRAW_WINDOW_COORDINATES, and it is drawn in
        // the given view.
        EXPECT_EQ(h.drawn[3].coordinates, 2);
        EXPECT_EQ(h.drawn[3].view, view);
    }
}

TEST_F(ToolDriving, DragIsDownMovesAndUpWithOffsetsFromThePress) {
    Tool tool(h, *module);
    // The press is at (100, 100). Each later point is sent as an offset from the press in whole
    // numbers: 10.4 gives 10 and -19.4 gives -19. The up event repeats the last offset, 30 and
    // -19.
    tool.drag(1, {{100, 100}, {110.4, 95}, {130, 80.6}}, EVENT_FLAG_MODIFIER);
    EXPECT_STREQ(probe->trace, "DMMU");
    EXPECT_EQ(std::vector<int>(probe->deltaX, probe->deltaX + 4), (std::vector<int>{0, 10, 30, 30}));
    EXPECT_EQ(std::vector<int>(probe->deltaY, probe->deltaY + 4), (std::vector<int>{0, -5, -19, -19}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(probe->viewport[i], 1);
        EXPECT_EQ(probe->flags[i], EVENT_FLAG_MODIFIER);
    }
    // A drag of a single point sends a down and an up with no moves, which adds "DU" to the trace.
    tool.drag(0, {{5, 5}});
    EXPECT_STREQ(probe->trace, "DMMUDU");
}

TEST_F(ToolDriving, RefusesAHostThatIsNotCurrent) {
    // Constructing another Host makes it the current host instead of h.
    Host other;
    EXPECT_THROW(Tool(h, *module), std::logic_error);
    // The Tool constructor throws before activation, so the module never sees the call.
    EXPECT_EQ(probe->activations, 0);
}

} // namespace
