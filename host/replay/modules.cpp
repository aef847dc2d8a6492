// modules.cpp: tool names to module files, and opening them.
#include "replay/modules.h"

#include "replay/input_error.h"
#include "replay/message_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace replay {

namespace {

// True only for a regular file, so a directory or a missing path that matches a candidate name is
// passed over.
bool isFile(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder this program runs from, or "" when the system will not say.
std::string programFolder() {
    // readlink does not end the text with a NUL, so only the n bytes it reports are used to build
    // the path.
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // A failed readlink returns -1, and that falls into this case too; the caller then skips the
    // two candidates beside the program.
    if (n <= 0)
        return "";
    const std::string path(buffer, static_cast<std::size_t>(n));
    // Keeps everything before the last '/', for example "/opt/t/bin/toolhost" gives "/opt/t/bin".
    return path.substr(0, path.find_last_of('/'));
}

// Any name other than pellwyn or tamsery gets the vestral path; modulePath calls this only after
// checking that the name is one of the three in toolNames.
std::string builtPath(const std::string &tool) {
    if (tool == "pellwyn")
        return TOOLHOST_BUILT_PELLWYN;
    if (tool == "tamsery")
        return TOOLHOST_BUILT_TAMSERY;
    return TOOLHOST_BUILT_VESTRAL;
}

} // namespace

// Built once on the first call; the returned reference stays valid for the rest of the run.
const std::vector<std::string> &toolNames() {
    static const std::vector<std::string> names{"pellwyn", "tamsery", "vestral"};
    return names;
}

// The NUL check comes first because c_str() would cut the path at that byte and quietly name a
// different file.
std::string modulePath(const std::string &module, const std::string &folder) {
    // No file name holds a NUL, and none is longer than a path may be.
    if (module.find('\0') != std::string::npos)
        throw InputError("the module " + quotedInput(module) + " holds a NUL byte: no file is named so");
    if (module.size() > PATH_MAX)
        throw InputError("the module " + quotedInput(module) + " is longer than a file's path may be");
    // Example: "tools/x" and "mine.p" are paths, while "pellwyn" and ".p" itself (only two bytes)
    // go on as tool names, and ".p" is then rejected as unknown.
    const bool isPath = module.find('/') != std::string::npos ||
                        (module.size() > 2 && module.compare(module.size() - 2, 2, ".p") == 0);
    if (isPath)
        return module[0] == '/' || folder.empty() || folder == "." ? module : folder + "/" + module;

    bool known = false;
    for (const std::string &name : toolNames())
        known = known || name == module;
    // The "did you mean" hint is added only when closestName finds a tool within two edits.
    if (!known)
        throw InputError("unknown tool " + quotedInput(module) +
                         ": name pellwyn, tamsery or vestral, or give the path of a module file" +
                         (closestName(module, toolNames()).empty() ? ""
                                                                   : "; did you mean " + closestName(module, toolNames()) + "?"));

    // The candidates are tried in order and the first regular file wins; if programFolder gives
    // "", only the built path is tried.
    std::vector<std::string> candidates;
    const std::string here = programFolder();
    if (!here.empty()) {
        candidates.push_back(here + "/" + module + ".p");
        candidates.push_back(here + "/../lib/kelzu/" + module + ".p");
    }
    candidates.push_back(builtPath(module));
    std::string looked;
    for (const std::string &candidate : candidates) {
        if (isFile(candidate))
            return candidate;
        // Collects every path that was tried, separated by commas, so the message lists them all.
        looked += (looked.empty() ? "" : ", ") + candidate;
    }
    throw InputError("no module file for the tool " + quotedInput(module) + " (looked for " + looked +
                     "); build it first: cmake --build <build folder> --target " + module);
}

// A name that fails to resolve reaches the caller as modulePath's InputError; a load failure is
// wrapped with the loader's own error text.
std::unique_ptr<host::Module> openModule(const std::string &module, const std::string &folder) {
    const std::string path = modulePath(module, folder);
    std::string error;
    std::unique_ptr<host::Module> opened = host::Module::open(path, error);
    if (!opened)
        throw InputError("the module will not load: " + error);
    return opened;
}

} // namespace replay
