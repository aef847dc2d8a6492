// request.cpp: the target's decoding, and the look-ups the checks and
// routes make.
#include "studio/request.h"

#include <algorithm>
#include <cctype>

namespace studio {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // tolower on unsigned char compares ASCII letters without regard to case; sizes are compared
    // first since std::equal reads b only as far as a's length.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes, and '+' as a space when `plusIsSpace`; false for an
// escape that is not two hexadecimal digits or a result that is not UTF-8.
bool decode(std::string_view text, bool plusIsSpace, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // An escape needs two characters after the '%': "%4" at the end of the text fails.
            if (i + 2 >= text.size())
                return false;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // Example: "%41" gives 4 * 16 + 1 = 65.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    // Bytes are checked after decoding, so "%C3%A9" passes and a lone "%FF" fails.
    return isUtf8(out);
}

} // namespace

std::size_t Request::headerCount(std::string_view name) const {
    // Counting lets the checks refuse a field sent more than once.
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto &field) { return sameName(field.first, name); }));
}

std::string Request::header(std::string_view name) const {
    for (const auto &field : headers)
        if (sameName(field.first, name))
            return field.second;
    return "";
}

bool Request::hasParam(std::string_view name) const {
    // Tells a parameter sent empty ("token=") from one not sent, which param alone cannot.
    return std::any_of(params.begin(), params.end(), [&](const auto &p) { return p.first == name; });
}

std::string Request::param(std::string_view name) const {
    for (const auto &p : params)
        if (p.first == name)
            return p.second;
    return "";
}

bool readTarget(const std::string &target, Request &request) {
    const std::size_t mark = target.find('?');
    // The path is decoded without the '+' rule; a failure here leaves params as they were.
    if (!decode(std::string_view(target).substr(0, mark), false, request.path))
        return false;
    request.params.clear();
    if (mark == std::string::npos)
        return true;
    const std::string_view query = std::string_view(target).substr(mark + 1);
    // Running on to start == size handles the last pair; empty pairs from "&&" or a trailing '&'
    // are skipped. Example: "/x?a=1&&b" gives a = "1" and b = "".
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            std::string name, value;
            if (!decode(pair.substr(0, equals), true, name) ||
                (equals != std::string_view::npos && !decode(pair.substr(equals + 1), true, value)))
                return false;
            request.params.emplace_back(std::move(name), std::move(value));
        }
        // Past the last pair, start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return true;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        unsigned int point;
        // The lead byte sets the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx four; a
        // continuation byte or 0xF8 and up in lead position fails.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            length = 2;
            point = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            point = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            // Every following byte must be 10xxxxxx, and it adds its low six bits to the point.
            if ((next & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and points beyond Unicode's range.
        static const unsigned int least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Example: C0 80 decodes to 0, below 0x80 for two bytes, so it is refused; ED A0 80 gives
        // 0xD800, a surrogate; F4 90 80 80 gives 0x110000, past the range.
        if (point < least[length] || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff)
            return false;
        i += length;
    }
    return true;
}

} // namespace studio
