// check.cpp: the descriptor's rules, read through the image's byteAt so
// that nothing is touched outside the ranges the image names.
#include "descriptor/check.h"

#include "host_interface.h"

#include <cstddef>
#include <cstdio>

namespace host::descriptor {

namespace {

// The field positions agree with the records this build of the host uses.
constexpr Fields native{sizeof(void *)};
// The host reads the descriptor through Fields rather than the struct, so these asserts tie the
// two together for the host's own pointer size: with 8-byte pointers startup lies at 16, shutdown
// at 24, the server list at 32, the descriptor takes 40 bytes and a record 32.
static_assert(offsetof(ModuleDescriptor, startup) == native.startup());
static_assert(offsetof(ModuleDescriptor, shutdown) == native.shutdown());
static_assert(offsetof(ModuleDescriptor, servers) == native.servers());
static_assert(sizeof(ModuleDescriptor) == native.descriptorSize());
static_assert(sizeof(ServerRecord) == native.recordSize());
static_assert(offsetof(ServerRecord, activate) == 2 * sizeof(void *));

// Always at least eight hex digits after 0x, so 0x1000 prints as 0x00001000; the 24-character
// buffer holds any 64-bit value.
std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(v));
    return text;
}

// True when one single range holds all `length` bytes; bytes split across two neighbouring ranges
// do not count.
bool inside(const std::vector<Range> &ranges, std::uint64_t address, std::uint64_t length) {
    for (const Range &r : ranges)
        if (r.holds(address, length))
            return true;
    return false;
}

// The first range holding the byte at `address`, so a name's bytes can then be followed within
// that one range.
const Range *rangeOf(const std::vector<Range> &ranges, std::uint64_t address) {
    for (const Range &r : ranges)
        if (r.holds(address, 1))
            return &r;
    return nullptr;
}

// Little-endian: bytes 78 56 34 12 at `address` give 0x12345678. Callers check the range first,
// because byteAt is only for bytes inside the data ranges.
std::uint64_t word(const ModuleImage &image, std::uint64_t address, unsigned size) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v |= std::uint64_t{image.byteAt(address + i)} << (8 * i);
    return v;
}

// A NUL-ended name in one data range, of at most longestName characters.
std::string nameProblem(const ModuleImage &image, std::uint64_t address, const std::string &what) {
    const Range *range = rangeOf(image.data, address);
    if (!range)
        return what + " at " + hex(address) + " lies outside the module's image";
    // Up to longestName + 1 bytes are tried, so a NUL found within the first 256 means a name of
    // at most 255 characters.
    for (std::size_t i = 0; i <= longestName; ++i) {
        if (!range->holds(address + i, 1))
            return what + " at " + hex(address) + " is not ended inside the module's image";
        if (image.byteAt(address + i) == 0)
            return "";
    }
    return what + " at " + hex(address) + " is not ended within " + std::to_string(longestName) + " characters";
}

std::string functionProblem(const ModuleImage &image, std::uint64_t address, const std::string &what) {
    // A null function pointer is accepted here; only a non-null one must point into a code range.
    if (address == 0 || inside(image.code, address, 1))
        return "";
    return what + " at " + hex(address) + " lies outside the module's code";
}

} // namespace

std::string check(const ModuleImage &image, std::uint64_t address) {
    // Field positions follow the module's own pointer size, not the host's: with 4-byte pointers
    // startup is at 12 and the descriptor takes 24 bytes.
    const Fields f{image.pointerSize};
    // The whole descriptor must lie in one data range before any of its words is read.
    if (!inside(image.data, address, f.descriptorSize()))
        return "_mod_descrip at " + hex(address) + " lies outside the module's image";
    // The three 4-byte words at offsets 0, 4 and 8 are checked in that order, and the first
    // mismatch is the one reported.
    const std::uint64_t sync = word(image, address, 4), version = word(image, address + 4, 4),
                        machine = word(image, address + 8, 4);
    if (sync != MODULE_SYNC)
        return "wrong sync word in _mod_descrip: expected " + hex(MODULE_SYNC) + ", found " + hex(sync);
    if (version != MODULE_VERSION)
        return "unsupported module version: expected " + std::to_string(MODULE_VERSION) + ", found " +
               std::to_string(version);
    if (machine != MODULE_MACHINE)
        return "wrong machine code: expected " + hex(MODULE_MACHINE) + ", found " + hex(machine);

    // Shutdown is checked only when startup passed, so at most one problem comes back.
    std::string problem = functionProblem(image, word(image, address + f.startup(), f.pointer),
                                          "_mod_descrip's startup function");
    if (problem.empty())
        problem = functionProblem(image, word(image, address + f.shutdown(), f.pointer),
                                  "_mod_descrip's shutdown function");
    if (!problem.empty())
        return problem;

    const std::uint64_t servers = word(image, address + f.servers(), f.pointer);
    // A null server list is allowed and ends the check with no problem.
    if (servers == 0)
        return "";
    // Records up to and including the all-zero one that ends the list; each
    // holds class name, name, activation and tags. The tags are the
    // module's own and the host never reads them.
    for (std::uint64_t n = 1;; ++n) {
        // Record n starts (n - 1) record sizes after the list: with 4-byte pointers record 3 is at
        // servers + 32.
        const std::uint64_t record = servers + (n - 1) * f.recordSize();
        // Each record is checked in full before it is read, so a list that never ends stops at the
        // edge of its range.
        if (!inside(image.data, record, f.recordSize()))
            return n == 1 ? "_mod_descrip's server list at " + hex(servers) + " lies outside the module's image"
                          : "_mod_descrip's server list at " + hex(servers) + " runs out of the module's image after " +
                                std::to_string(n - 1) + " servers, unended";
        const std::uint64_t className = word(image, record, f.pointer), name = word(image, record + f.pointer, f.pointer),
                            activate = word(image, record + 2 * f.pointer, f.pointer),
                            tags = word(image, record + 3 * f.pointer, f.pointer);
        // Only a record with all four words zero ends the list; a record with just its name zero
        // is still a server.
        if (className == 0 && name == 0 && activate == 0 && tags == 0)
            return "";
        const std::string which = "server " + std::to_string(n) + "'s ";
        // Null names are allowed; a non-null one must be a NUL-ended name inside one data range.
        if (className != 0 && !(problem = nameProblem(image, className, which + "class name")).empty())
            return problem;
        if (name != 0 && !(problem = nameProblem(image, name, which + "name")).empty())
            return problem;
        // The activation goes through functionProblem, so a null activation passes as well.
        if (!(problem = functionProblem(image, activate, which + "activation function")).empty())
            return problem;
    }
}

} // namespace host::descriptor
