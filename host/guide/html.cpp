// html.cpp: typesetting text for the guide's page.
#include "guide/html.h"

namespace guide {

std::string withMinus(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A hyphen becomes a minus only before a digit and at the start or after a space or "(":
        // "(1, -2" changes, "ball-2" does not.
        const bool sign = text[i] == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' &&
                          (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(');
        out += sign ? std::string("\u2212") : std::string(1, text[i]);
    }
    return out;
}

} // namespace guide
