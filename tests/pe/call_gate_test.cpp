// The call gate into Windows code, as a debugger or a sanitizer's report
// sees it: the unwinder walks from the code called through the gate back
// through the gate into the host that called it.
#include "pe/call_gate.h"

#include <gtest/gtest.h>

#include <execinfo.h>

#include <cstdint>

namespace {

void *frames[64];
int frameCount = 0;
void *testBody = nullptr; // where the test called through the gate from

// Entered as the gate enters module code: 4 bytes off 16-byte alignment.
__attribute__((force_align_arg_pointer, noinline)) std::uint32_t recordFrames(std::uint32_t word) {
    frameCount = backtrace(frames, 64);
    return word + 1;
}

__attribute__((noinline)) std::uint32_t callThroughTheGate() {
    testBody = __builtin_return_address(0);
    const std::uint32_t words[] = {41};
    return host::pe::host_call_misaligned(reinterpret_cast<std::uintptr_t>(&recordFrames), words, 1);
}

} // namespace

TEST(CallGate, TheUnwinderWalksThroughItIntoTheHost) {
    ASSERT_EQ(callThroughTheGate(), 42u);
    bool reachedTheTest = false;
    for (int i = 0; i < frameCount; ++i) reachedTheTest = reachedTheTest || frames[i] == testBody;
    EXPECT_TRUE(reachedTheTest) << "the backtrace from behind the gate has " << frameCount
                                << " frames and stops short of the test that called through it";
}
