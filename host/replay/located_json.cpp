// located_json.cpp: a JSON document built from the parser's events, noting
// the line at which each value starts.
#include "replay/located_json.h"

#include "replay/input_error.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace replay {

using nlohmann::json;

namespace {

// A character iterator that tells how far the parser has read: every copy
// writes its position to one shared place.
struct TrackingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    const char *at;
    const char **furthest;

    reference operator*() const { return *at; }
    TrackingIterator &operator++() {
        *furthest = ++at;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator &other) const { return at == other.at; }
    bool operator!=(const TrackingIterator &other) const { return at != other.at; }
};

// Lines counted once, forward, as the parser moves on.
class LineCounter {
public:
    explicit LineCounter(const std::string &text) : text_(text) {}
    // The line of the character at `offset`.
    int lineAt(std::size_t offset) {
        offset = std::min(offset, text_.size());
        if (offset < counted_) {
            counted_ = 0;
            line_ = 1;
        }
        line_ += static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_),
                                             text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        counted_ = offset;
        return line_;
    }
    int columnAt(std::size_t offset) const {
        offset = std::min(offset, text_.size());
        const std::size_t newline = offset == 0 ? std::string::npos : text_.rfind('\n', offset - 1);
        return static_cast<int>(newline == std::string::npos ? offset + 1 : offset - newline);
    }

private:
    const std::string &text_;
    std::size_t counted_ = 0;
    int line_ = 1;
};

} // namespace

// Notes the lines of a document's values as they are put in place.
class LineRecorder {
public:
    explicit LineRecorder(LocatedJson &document) : out(document) {}
    LocatedJson &out;

    void document(int line) { out.documentLine_ = line; }
    void member(const json &value, int line) { out.memberLines_[&value] = line; }
    void element(const json::array_t &array, int line) { out.elementLines_[&array].push_back(line); }
};

namespace {

class Builder : public nlohmann::json_sax<json> {
public:
    // The parser counts bytes from `base`, where the value starts.
    Builder(const std::string &text, std::size_t base, const char **furthest, LineCounter &lines, LocatedJson &out)
        : text_(text), base_(base), furthest_(furthest), lines_(lines), recorder_(out) {}

    std::string error; // set when the parse stopped

    bool null() override { return add(nullptr); }
    bool boolean(bool v) override { return add(v); }
    bool number_integer(number_integer_t v) override { return add(v); }
    bool number_unsigned(number_unsigned_t v) override { return add(v); }
    bool number_float(number_float_t v, const string_t &) override { return add(v); }
    bool string(string_t &v) override { return add(v); }
    bool binary(binary_t &) override { return add(nullptr); } // JSON text has none

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t &name) override {
        if (stack_.back().value->contains(name)) {
            error = location(lastRead()) + "the field \"" + name + "\" appears twice in " + openPath();
            return false;
        }
        key_ = name;
        keyLine_ = lines_.lineAt(lastRead());
        return true;
    }

    bool parse_error(std::size_t byte, const std::string &, const nlohmann::detail::exception &e) override {
        std::string what = e.what();
        const std::size_t detail = what.find("syntax error");
        if (detail != std::string::npos)
            what = what.substr(detail);
        const std::size_t at = base_ + (byte == 0 ? 0 : byte - 1);
        error = location(at) + "malformed JSON: " + what;
        return false;
    }

private:
    // An array or object being filled, and where it sits in its parent: the
    // member name, or the element index.
    struct Open {
        json *value;
        std::string key;
        std::size_t index;
    };

    // The offset of the last character the parser read.
    std::size_t lastRead() const {
        const auto read = static_cast<std::size_t>(*furthest_ - text_.data());
        return read == 0 ? 0 : read - 1;
    }
    std::string location(std::size_t offset) {
        const int column = lines_.columnAt(offset);
        return std::to_string(lines_.lineAt(offset)) + ":" + std::to_string(column) + ": ";
    }
    // "items[1].keys" for the innermost open value; built only for a message.
    std::string openPath() const {
        std::string path;
        for (std::size_t i = 1; i < stack_.size(); ++i) {
            if (stack_[i - 1].value->is_array())
                path += "[" + std::to_string(stack_[i].index) + "]";
            else
                path += (path.empty() ? "" : ".") + stack_[i].key;
        }
        return path.empty() ? "the document" : path;
    }

    // Puts a value in place and notes its line; gives where it now lives.
    Open place(json value) {
        if (stack_.empty()) {
            recorder_.document(lines_.lineAt(lastRead()));
            recorder_.out.value = std::move(value);
            return {&recorder_.out.value, {}, 0};
        }
        json &parent = *stack_.back().value;
        if (parent.is_array()) {
            auto &elements = parent.get_ref<json::array_t &>();
            recorder_.element(elements, lines_.lineAt(lastRead()));
            elements.push_back(std::move(value));
            return {&elements.back(), {}, elements.size() - 1};
        }
        json &slot = parent[key_];
        slot = std::move(value);
        recorder_.member(slot, keyLine_);
        return {&slot, key_, 0};
    }
    bool add(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        if (stack_.size() >= maxJsonDepth) {
            error = location(lastRead()) + "the values nest deeper than " + std::to_string(maxJsonDepth) +
                    " levels of lists and objects";
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    const std::string &text_;
    std::size_t base_;
    const char **furthest_;
    LineCounter &lines_;
    LineRecorder recorder_;
    std::vector<Open> stack_;
    std::string key_;
    int keyLine_ = 0;
};

} // namespace

int LocatedJson::lineOfMember(const json &object, const std::string &key) const {
    if (!object.is_object())
        return 0;
    const auto member = object.find(key);
    if (member == object.end())
        return 0;
    const auto found = memberLines_.find(&*member);
    return found == memberLines_.end() ? 0 : found->second;
}

int LocatedJson::lineOfElement(const json &array, std::size_t index) const {
    if (!array.is_array())
        return 0;
    const auto found = elementLines_.find(&array.get_ref<const json::array_t &>());
    return found == elementLines_.end() || index >= found->second.size() ? 0 : found->second[index];
}

namespace {

// Parses the value that starts at `from`, leaving `furthest` after the last
// character read. With `onlyValue`, nothing but blanks may follow it.
bool parseValueAt(const std::string &text, std::size_t from, bool onlyValue, const char *&furthest, LineCounter &lines,
                  LocatedJson &out, std::string &error) {
    furthest = text.data() + from;
    Builder builder(text, from, &furthest, lines, out);
    const TrackingIterator first{text.data() + from, &furthest};
    const TrackingIterator last{text.data() + text.size(), &furthest};
    const bool parsed = json::sax_parse(first, last, &builder, json::input_format_t::json, onlyValue);
    if (parsed && builder.error.empty())
        return true;
    error = builder.error.empty() ? "1:1: malformed JSON" : builder.error;
    return false;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

LocatedJson parseLocatedJson(const std::string &text, const std::string &fileName) {
    LocatedJson out;
    LineCounter lines(text);
    const char *furthest = nullptr;
    std::string error;
    if (!parseValueAt(text, 0, true, furthest, lines, out, error))
        throw InputError(fileName + ":" + error);
    return out;
}

LocatedJsonValues parseLocatedJsonValues(const std::string &text, const std::string &fileName) {
    LocatedJsonValues values;
    LineCounter lines(text);
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && blank(text[at]))
            ++at;
        if (at == text.size() && !values.documents.empty())
            return values;
        LocatedJson document;
        const char *furthest = nullptr;
        std::string error;
        if (!parseValueAt(text, at, false, furthest, lines, document, error)) {
            // A value after the first that runs to the end of the text
            // within its own last line was cut off as it was written.
            const bool readToEnd = furthest == text.data() + text.size();
            if (!values.documents.empty() && readToEnd && text.find('\n', at) == std::string::npos) {
                values.cutOffLine = lines.lineAt(at);
                return values;
            }
            throw InputError(fileName + ":" + error);
        }
        const bool container = document.value.is_object() || document.value.is_array();
        values.documents.push_back(std::move(document));
        // Where a number or a word ends is not known for sure: nothing is
        // read after it, and the reader rejects it as no scenario or step.
        if (!container)
            return values;
        at = static_cast<std::size_t>(furthest - text.data());
    }
}

} // namespace replay
