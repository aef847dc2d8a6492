// imports.cpp: looking up the host's implementation of an imported name.
#include "pe/imports.h"
#include "pe/image.h"

#include <strings.h>

#include <cstring>

namespace host::pe {

namespace {

// What GetModuleHandle gives for each library: only its address matters.
const char kernel32Library = 0;
const char msvcrtLibrary = 0;

} // namespace

const void *kernel32Handle() { return &kernel32Library; }
const void *msvcrtHandle() { return &msvcrtLibrary; }

const void *hostImplementation(const std::string &library, const std::string &function) {
    std::size_t count = 0;
    const HostExport *exports = nullptr;
    if (strcasecmp(library.c_str(), kernel32Name) == 0)
        exports = kernel32Exports(count);
    else if (strcasecmp(library.c_str(), msvcrtName) == 0)
        exports = msvcrtExports(count);
    // Function names, unlike library names, are matched exactly.
    for (std::size_t i = 0; i < count; ++i)
        if (function == exports[i].name)
            return exports[i].address;
    return nullptr;
}

} // namespace host::pe
