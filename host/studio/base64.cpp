// base64.cpp: base64 with padding, as RFC 4648 gives it.
#include "studio/base64.h"

#include <cstdint>

namespace studio {

namespace {

// The 64 digits in value order: a digit's index in this text is the six-bit value it stands for,
// and valueOf below maps each digit back to that same index.
const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for any character outside the alphabet, '=' included, so padding is only accepted where
// fromBase64 skips over it.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string toBase64(const std::string &bytes) {
    std::string out;
    // Every started group of three bytes becomes four characters: 5 bytes reserve (5 + 2) / 3 * 4
    // = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                                std::uint8_t(bytes[i + 2]);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    // Example: 4 bytes leave left = 1 after the loop, giving two digits and "==", 8 characters in
    // all; left = 2 gives three digits and one '='.
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (left == 2)
            v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += {digits[v >> 18], digits[(v >> 12) & 63], left == 2 ? digits[(v >> 6) & 63] : '=', '='};
    }
    return out;
}

std::optional<std::string> fromBase64(const std::string &text) {
    // Only whole groups of four are read, so a 3-character text is refused; empty text gives empty
    // bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted only in the last group: "QQ==" gives pad 2 and "QUI=" pad 1, while a
        // '=' anywhere else reaches valueOf and fails the whole text.
        const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        int v[4];
        for (int k = 0; k < 4; ++k) {
            // Padded positions count as zero bits, so n still holds all 24 bits of the group.
            v[k] = k >= 4 - pad ? 0 : valueOf(text[i + std::size_t(k)]);
            if (v[k] < 0)
                return std::nullopt;
        }
        const std::uint32_t n = std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
        // Each group yields 3 - pad bytes, so a group ending in "==" yields one byte.
        out += char(n >> 16);
        if (pad < 2)
            out += char((n >> 8) & 255);
        if (pad < 1)
            out += char(n & 255);
    }
    return out;
}

} // namespace studio
