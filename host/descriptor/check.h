// check.h: the rules a module's descriptor (_mod_descrip) and its server
// list must keep before the host follows a pointer in them: the three words
// it starts with, every data pointer inside the module's image, every name
// ended inside it, every function pointer inside the module's code. The
// image is described by address ranges and a way to read its bytes, so the
// rules hold alike for a Windows file not yet run, a mapped Windows image
// and a Linux module the system loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host::descriptor {

struct Range {
    std::uint64_t start = 0, size = 0;
    bool holds(std::uint64_t address, std::uint64_t length) const {
        return address >= start && address - start <= size && length <= size - (address - start);
    }
};

struct ModuleImage {
    unsigned pointerSize = 4;         // bytes in a pointer of the module: 4 or 8
    std::vector<Range> data;          // where a data pointer may lead: the readable image
    std::vector<Range> code;          // where a function pointer may lead: the executable parts
    // The byte at an address inside one of the data ranges.
    std::function<unsigned char(std::uint64_t address)> byteAt;
};

// The longest name (class or server name) a server record may give.
constexpr std::size_t longestName = 255;

// What is wrong with the descriptor at `address` and the records it leads
// to, as one line without the file's name; empty when nothing is.
std::string check(const ModuleImage &image, std::uint64_t address);

// Where the fields lie for a module with pointers of `pointerSize` bytes.
struct Fields {
    unsigned pointer;
    constexpr std::uint64_t startup() const { return pointer == 4 ? 12 : 16; }
    constexpr std::uint64_t shutdown() const { return startup() + pointer; }
    constexpr std::uint64_t servers() const { return startup() + 2 * pointer; }
    constexpr std::uint64_t descriptorSize() const { return startup() + 3 * pointer; }
    constexpr std::uint64_t recordSize() const { return 4 * std::uint64_t{pointer}; }
};

} // namespace host::descriptor
