// scan.h: what follows each occurrence of a marker in a page, up to a
// closing character, for the tests that read the guide's HTML.
#pragma once

#include <string>
#include <vector>

namespace release_test {

// For every `marker` in `text`, the characters after it up to `end`.
inline std::vector<std::string> after(const std::string &text, const std::string &marker, char end) {
    std::vector<std::string> out;
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t from = at + marker.size(), to = text.find(end, from);
        if (to != std::string::npos)
            out.push_back(text.substr(from, to - from));
    }
    return out;
}

} // namespace release_test
