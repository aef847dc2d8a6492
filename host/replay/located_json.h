// located_json.h: JSON text parsed with the line of every value, so that a
// message about a value can point into the file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace replay {

// How deep arrays and objects may nest: far beyond any scenario, and a bound
// on what a hostile file can make the reader hold per level.
constexpr std::size_t maxJsonDepth = 64;

// A parsed document and the lines its values start on. Lines are found from
// the values themselves (a member of an object, an element of an array), so
// no path is built unless a message needs one. The values must not be
// changed after parsing: the lines are keyed by where they live.
class LocatedJson {
public:
    nlohmann::json value;

    LocatedJson() = default;
    // Moved, never copied: a copy's values live elsewhere, without lines.
    LocatedJson(LocatedJson &&) = default;
    LocatedJson &operator=(LocatedJson &&) = default;
    LocatedJson(const LocatedJson &) = delete;
    LocatedJson &operator=(const LocatedJson &) = delete;

    // The line the document's value starts on.
    int documentLine() const { return documentLine_; }
    // The line of the member `key` of `object` (of its key); 0 when it has
    // none or `object` is no object of this document.
    int lineOfMember(const nlohmann::json &object, const std::string &key) const;
    // The line of element `index` of `array`; 0 when there is none.
    int lineOfElement(const nlohmann::json &array, std::size_t index) const;

private:
    friend class LineRecorder;
    int documentLine_ = 0;
    // Keyed by the member's own value, which keeps its place in its object.
    std::unordered_map<const nlohmann::json *, int> memberLines_;
    // Keyed by the array's storage, which keeps its place when the array
    // value itself is moved.
    std::unordered_map<const nlohmann::json::array_t *, std::vector<int>> elementLines_;
};

// Parses `text`. Malformed JSON, an object that names a field twice, or
// nesting deeper than maxJsonDepth throws InputError
// "FILE:LINE:COLUMN: ..." with `fileName` as FILE. Time and memory are
// linear in the text.
LocatedJson parseLocatedJson(const std::string &text, const std::string &fileName);

// JSON values one after another, as a file that is appended to holds them.
struct LocatedJsonValues {
    std::vector<LocatedJson> documents; // at least one
    // The line of a last value that was cut off: it starts on the text's
    // last line, which has no newline, and the text ends inside it (a
    // writer stopped in the middle of appending it). 0 when there is none.
    int cutOffLine = 0;
};

// Parses `text` as one or more values, separated by blanks, as
// parseLocatedJson does each of them; a cut-off last value (after the
// first) is left out and its line noted. Every other fault throws
// InputError as parseLocatedJson does. Time and memory are linear in the
// text.
LocatedJsonValues parseLocatedJsonValues(const std::string &text, const std::string &fileName);

} // namespace replay
