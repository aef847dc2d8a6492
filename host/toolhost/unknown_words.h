// unknown_words.h: naming a mistyped command or option before the command
// line is parsed, with the names that exist and the closest of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace toolhost {

// The name closest to `word`, if one is close enough to be what was meant:
// at most two edits, and fewer than the word has letters (dashes apart).
std::optional<std::string> closestName(const std::string &word, const std::vector<std::string> &names);

// A message for the first word of `args` (the command line after the
// program's name) that is neither one of `app`'s commands nor an option of
// the program or of the command it names; nothing when every word is known.
std::optional<std::string> unknownWord(const CLI::App &app, const std::vector<std::string> &args);

} // namespace toolhost
