// json_fields.cpp: checked reading of a JSON object's fields, with messages
// that point at the line of the value at fault.
#include "replay/json_fields.h"

#include "replay/input_error.h"
#include "replay/message_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace replay {

using nlohmann::json;

// A separator goes only between names, so {"x", "y"} gives "x, y" and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// is_number covers whole, unsigned and floating numbers alike. Any value matching none of the
// checks is reported as "null".
std::string typeOf(const json &value) {
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a string";
    if (value.is_boolean())
        return "true or false";
    if (value.is_array())
        return "a list";
    if (value.is_object())
        return "an object";
    return "null";
}

// Only references to doc, file and value are kept, so all three must outlive this Fields and every
// Fields made from it. A non-object fails at `line`, since no member line applies.
Fields::Fields(const LocatedJson &doc, const std::string &file, const json &value, int line,
               std::string context)
    : doc_(doc), file_(file), value_(value), line_(line), context_(std::move(context)) {
    if (!value_.is_object())
        failHere("must be an object, not " + typeOf(value_));
}

// Shares the other's references and line; only the context that starts each message changes.
Fields::Fields(const Fields &other, std::string context)
    : doc_(other.doc_), file_(other.file_), value_(other.value_), line_(other.line_), context_(std::move(context)) {}

// at(key) is the library's checked lookup, so this is meant for keys known to be present. The
// child reports its own failures from the member's line.
Fields Fields::child(const std::string &key, std::string context) const {
    return Fields(doc_, file_, at(key), lineOf(key), std::move(context));
}

// lineOfMember answers 0 for a value it has no line for, and then the object's own start line is
// used instead.
int Fields::lineOf(const std::string &key) const {
    const int line = doc_.lineOfMember(value_, key);
    return line > 0 ? line : line_;
}

// Each key is reported at its own line. quoteKey is false because the message already quotes the
// key, and the first unknown key found throws.
void Fields::allow(const std::vector<std::string> &known) const {
    for (const auto &[key, ignored] : value_.items())
        if (std::find(known.begin(), known.end(), key) == known.end())
            fail(key, "unknown field " + quotedInput(key) + " (" + (known.empty() ? "no fields here" : "fields: " + joined(known)) + ")",
                 false);
}

// A missing key has no line of its own, so the failure points at the object.
void Fields::require(const std::string &key) const {
    if (!has(key))
        failHere("the field \"" + key + "\" is missing");
}

double Fields::number(const std::string &key) const {
    require(key);
    return numberAt(at(key), key);
}

// Only an absent key gives the fallback; a present key with a non-number still fails.
double Fields::number(const std::string &key, double fallback) const { return has(key) ? number(key) : fallback; }

// The fallback is returned as given, without checking it against `lowest`.
int Fields::integer(const std::string &key, int fallback, int lowest) const {
    return has(key) ? integerAt(at(key), key, lowest) : fallback;
}

bool Fields::boolean(const std::string &key, bool fallback) const {
    if (!has(key))
        return fallback;
    if (!at(key).is_boolean())
        fail(key, "must be true or false, not " + typeOf(at(key)));
    return at(key).get<bool>();
}

std::string Fields::text(const std::string &key) const {
    require(key);
    if (!at(key).is_string())
        fail(key, "must be a string, not " + typeOf(at(key)));
    return at(key).get<std::string>();
}

// `size` must be at most 3. Elements past `size` stay 0, so a 2-list [4, 5] gives {4, 5, 0}.
std::array<double, 3> Fields::vec3(const std::string &key, std::size_t size) const {
    const json &v = at(key);
    if (!v.is_array() || v.size() != size)
        fail(key, "must be a list of " + std::to_string(size) + " numbers");
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < size; ++i)
        out[i] = numberAt(v[i], key);
    return out;
}

// An empty list is accepted and gives an empty vector.
std::vector<std::string> Fields::names(const std::string &key) const {
    const json &v = at(key);
    if (!v.is_array())
        fail(key, "must be a list of names, not " + typeOf(v));
    std::vector<std::string> out;
    for (const json &name : v) {
        if (!name.is_string())
            fail(key, "must be a list of names; it holds " + typeOf(name));
        out.push_back(name.get<std::string>());
    }
    return out;
}

double Fields::numberAt(const json &v, const std::string &key) const {
    if (!v.is_number())
        fail(key, "must be a number, not " + typeOf(v));
    return v.get<double>();
}

// A value such as 2.0 is parsed as a float and rejected here. The unsigned check runs first
// because a value above the int64 range would not survive get<int64_t>. For example, 3000000000
// fails at the first range check, and -5 with lowest 0 fails at the second.
int Fields::integerAt(const json &v, const std::string &key, int lowest) const {
    if (!v.is_number_integer())
        fail(key, "must be a whole number, not " + (v.is_number() ? v.dump() : typeOf(v)));
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        fail(key, "is out of range: " + v.dump());
    const auto n = v.get<std::int64_t>();
    if (n < lowest || n > std::numeric_limits<int>::max())
        fail(key, "is out of range: " + v.dump());
    return static_cast<int>(n);
}

// Gives, for example, "scene.json:12: step 3 (move): \"speed\" must be a number, not a string".
void Fields::fail(const std::string &key, const std::string &message, bool quoteKey) const {
    throw InputError(file_ + ":" + std::to_string(lineOf(key)) + ": " + context_ + ": " +
                     (quoteKey ? quotedInput(key) + " " : "") + message);
}

void Fields::failHere(const std::string &message) const {
    throw InputError(file_ + ":" + std::to_string(line_) + ": " + context_ + ": " + message);
}

} // namespace replay
