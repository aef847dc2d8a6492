// message_text.h: what a message quotes of the user's input: at most a
// line's worth, every byte visible, and numbers as they were given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// The most bytes of one input a message quotes.
constexpr std::size_t quotedRoom = 80;

// `text` in double quotes, control bytes, quotes and backslashes escaped
// ("\u0000", "\n", "\""), cut after `quotedRoom` bytes with the whole length
// named: "\"aaaa...\" (1048576 bytes)".
std::string quotedInput(std::string_view text);

// The shortest text that reads back as `v`, without an exponent for
// ordinary magnitudes: 1000000.1, 0.25, 1e-300, nan.
std::string numberText(double v);

// The number of single-letter insertions, deletions and substitutions that
// turn one word into the other.
std::size_t editDistance(const std::string &a, const std::string &b);

// The name among `names` closest to `word` by edit distance, within two
// edits; "" when none is.
std::string closestName(const std::string &word, const std::vector<std::string> &names);

} // namespace replay
