// files.h: reading a whole file, and writing one so that it is either
// complete or absent.
#pragma once

#include <cstddef>
#include <string>

namespace replay {

// The most readFile takes: far beyond any scenario or page of ours, and a
// bound on what a stranger's file can make the program hold.
constexpr std::size_t maxReadBytes = 16u << 20;

// The file's contents; InputError naming the path and the cause when it
// cannot be read: no such file, no permission, a folder, or more than
// `maxBytes` bytes (told before reading any of it where the size is known).
std::string readFile(const std::string &path, std::size_t maxBytes = maxReadBytes);

// The folder of `path` ("." for a bare file name).
std::string folderOf(const std::string &path);

// Writes `contents` to a new file beside `path` and renames it into place,
// so a reader never sees half a file. Throws std::runtime_error naming the
// path when it cannot.
void writeFileWhole(const std::string &path, const std::string &contents);

} // namespace replay
