// dying_module.cpp: a module file that ends the process that loads it, for
// fuzz_studio: its studio starts crashed and so never replays a step.
#include <unistd.h>

namespace {

[[gnu::constructor]] void dieAsLoaded() { _exit(3); }

} // namespace
