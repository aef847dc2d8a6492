// message_text.cpp: quoting input in messages, numbers, near names.
#include "replay/message_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace replay {

// Only the first quotedRoom bytes are shown. Quote, backslash and control characters are escaped,
// while bytes from 0x80 up pass through as they are.
std::string quotedInput(std::string_view text) {
    std::string out = "\"";
    const std::string_view shown = text.substr(0, quotedRoom);
    for (char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    // When cut, "..." goes inside the closing quote and the full byte count follows it.
    if (shown.size() < text.size()) {
        out.insert(out.size() - 1, "...");
        out += " (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

// Zero and magnitudes from 1e-4 up to below 1e15 are written in fixed notation with the shortest
// digits, such as 0.5 as "0.5". Other values, including infinities and NaN, use to_chars' shortest
// form, which may be exponential.
std::string numberText(double v) {
    char buffer[400];
    const double size = std::fabs(v);
    const bool plain = std::isfinite(v) && (v == 0 || (size >= 1e-4 && size < 1e15));
    const auto written = plain ? std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed)
                               : std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, written.ptr);
}

// Edit distance with a single row. diagonal holds the previous row's value at j-1, giving time
// |a|·|b| and memory |b|+1.
std::size_t editDistance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Suggests a name only within distance 2 and closer than the word's length. For example, "spede"
// gives "speed" (distance 2), but "ab" never matches "xy" (2 is not below 2). Ties keep the
// earlier name, and an empty string means no suggestion.
std::string closestName(const std::string &word, const std::vector<std::string> &names) {
    if (word.size() > quotedRoom) return "";
    std::string best;
    std::size_t bestDistance = 3;
    for (const std::string &name : names) {
        const std::size_t d = editDistance(word, name);
        if (d < bestDistance && d < word.size()) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace replay
