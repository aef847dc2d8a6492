// files.cpp: whole-file reading and all-or-nothing writing.
#include "replay/files.h"

#include "replay/input_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace replay {

std::string readFile(const std::string &path, std::size_t maxBytes) {
    // Builds the error without throwing it, so each caller throws it after closing the descriptor.
    const auto tooLarge = [&](const std::string &size) {
        return InputError(path + ": the file is too large (" + size + "; at most " + std::to_string(maxBytes) +
                          " bytes are read)");
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw InputError(path + ": cannot read the file (" + std::strerror(errno) + ")");
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // errno is kept before close, which may change it.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw InputError(path + ": cannot read the file (" + why + ")");
    }
    // Opening a folder read-only succeeds, so it is told apart here rather than by a failed read.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw InputError(path + ": is a folder, not a file");
    }
    // Only a regular file's size is meaningful; with maxBytes 1000 and a 1500-byte file this
    // throws with "1500 bytes" before any read.
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        throw tooLarge(std::to_string(info.st_size) + " bytes");
    }
    // Read to the end even when the size was told: a file that grows, or a
    // device or pipe, stops at the limit too.
    std::string contents;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const std::string why = std::strerror(errno);
            ::close(fd);
            throw InputError(path + ": cannot read the file (" + why + ")");
        }
        // Checked before appending, so contents never pass maxBytes: with 60000 held, a read of
        // 65536 and maxBytes 100000, it throws.
        if (contents.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            throw tooLarge("more than " + std::to_string(maxBytes) + " bytes");
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

std::string folderOf(const std::string &path) {
    // "a/b.txt" gives "a", "b.txt" gives ".", and "/b.txt" gives "/".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void writeFileWhole(const std::string &path, const std::string &contents) {
    // The temporary lies beside the target, so the rename stays within one file system; mkstemp
    // rewrites the XXXXXX in place, which needs the writable copy below.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error(path + ": cannot write (" + std::strerror(errno) + ")");
    const std::string temporary(name.data());
    auto fail = [&](const char *what) {
        // errno is kept first, since removing the temporary may change it.
        const std::string why = std::strerror(errno);
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": " + what + " (" + why + ")");
    };
    std::size_t written = 0;
    while (written < contents.size()) {
        // A write may take only part of the bytes; the loop writes the rest.
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            // On failure the temporary is removed, so a failed write leaves the old file as it was
            // and no stray copy.
            fail("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; a picture is for everyone to read.
    fchmod(fd, 0644);
    if (::close(fd) != 0)
        fail("cannot write");
    // The rename puts the new file in place as a whole, so a reader sees the old contents or the
    // new, never a partial file.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        fail("cannot put the file in place");
}

} // namespace replay
