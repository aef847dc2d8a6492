// figures.cpp: reading a replay's figures by what a sentence of the guide
// names, and printing them as the guide does.
#include "guide/figures.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace guide {

namespace {

// 180 divided by pi, so an angle of pi/2 radians becomes 90 before it is printed.
constexpr double degreesPerRadian = 57.29577951308232;

// Splits on any run of whitespace, so "Cube   position" gives two words and text of only spaces
// gives none, which answer rejects.
std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// "before" or "after" (the default) as the last of `rest` words, if any.
bool wantsBefore(const std::vector<std::string> &w, std::size_t at) {
    // With no word at `at` the answer is "after". One word there must be "before" or "after", and
    // anything after it throws.
    if (w.size() <= at)
        return false;
    if (w.size() > at + 1 || (w[at] != "before" && w[at] != "after"))
        throw std::invalid_argument("ends in \"" + w[at] + "\": only \"before\" or \"after\" may follow");
    return w[at] == "before";
}

// Of several poses with the same name, the last one wins because the loop does not stop.
// "position" and "rotation" read the pose. Any other second word is looked up as a channel of that
// item, and the first channel change that matches is used.
std::string itemAnswer(const replay::Outcome &outcome, const std::vector<std::string> &w) {
    const replay::ItemPose *pose = nullptr;
    for (const replay::ItemPose &p : outcome.items)
        if (p.name == w[0])
            pose = &p;
    if (!pose)
        throw std::invalid_argument("the scene has no item \"" + w[0] + "\"");
    if (w.size() < 2)
        throw std::invalid_argument("names the item \"" + w[0] + "\" but not what of it");
    if (w[1] == "position" || w[1] == "rotation") {
        const bool before = wantsBefore(w, 2);
        if (w[1] == "position")
            return position(before ? pose->positionBefore : pose->positionAfter);
        return rotation(before ? pose->rotationBefore : pose->rotationAfter);
    }
    for (const replay::ChannelChange &c : outcome.channels) {
        if (c.item != w[0] || c.channel != w[1])
            continue;
        // "key" is taken only as the third and last word. It gives the change's name instead of a
        // value.
        if (w.size() == 3 && w[2] == "key")
            return replay::changeName(c);
        const double value = wantsBefore(w, 2) ? c.before.value : c.after.value;
        // This is a prefix test, so a "Rotation.Y" of pi/2 prints as "90" while a "Position.Y" of
        // 0.5 prints as "0.5".
        return c.channel.rfind("Rotation.", 0) == 0 ? degrees(value) : number(value);
    }
    throw std::invalid_argument("the item \"" + w[0] + "\" has no channel \"" + w[1] +
                                "\" (say position, rotation or a channel such as Position.X)");
}

// The words are "panel", a kind, and an optional label that may end in "#N" to pick the Nth field
// of the same kind and label. The default is the first.
std::string panelAnswer(const replay::Outcome &outcome, const std::vector<std::string> &w) {
    if (!outcome.panel)
        throw std::invalid_argument("the tool has no panel at the end");
    if (w.size() < 2 || w.size() > 3)
        throw std::invalid_argument("a panel field is named as: panel KIND [LABEL][#N]");
    const std::string &kind = w[1];
    std::string label = w.size() == 3 ? w[2] : "";
    int nth = 1;
    if (const std::size_t hash = label.find('#'); hash != std::string::npos) {
        // For "Width#2" the label becomes "Width" and nth becomes 2. A bare "#2" leaves an empty
        // label.
        nth = std::atoi(label.c_str() + hash + 1);
        label.erase(hash);
    }
    for (const replay::FieldValue &f : outcome.panel->fields) {
        if (f.kind != kind || f.label != label || f.nth != nth)
            continue;
        // A float field prints through number(). Every other kind gives its text unchanged.
        if (kind == "float")
            return number(*f.number);
        return f.text;
    }
    throw std::invalid_argument("the panel has no " + kind + " field \"" + label + "\"" +
                                (nth > 1 ? " #" + std::to_string(nth) : ""));
}

} // namespace

std::string number(double value) {
    char text[64];
    // Below 1e15 a value gets four fixed decimals. Larger values switch to "%.4g" so they print
    // short, as in "1e+20".
    std::snprintf(text, sizeof text, std::fabs(value) < 1e15 ? "%.4f" : "%.4g", value);
    std::string out = text;
    // Zeros are trimmed only from a fixed-point result, never from an exponent form. For example
    // "1.5000" becomes "1.5" and "3.0000" becomes "3." and then "3".
    if (out.find('.') != std::string::npos && out.find('e') == std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.')
            out.pop_back();
    }
    // A small negative such as -0.00001 prints "-0.0000", which trims to "-0" and is shown as "0".
    if (out == "-0")
        out = "0";
    return out;
}

std::string degrees(double radians) { return number(radians * degreesPerRadian); }

std::string position(const host::Vec3 &v) { return "(" + number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]) + ")"; }

std::string rotation(const host::Vec3 &radians) {
    return "(" + degrees(radians[0]) + ", " + degrees(radians[1]) + ", " + degrees(radians[2]) + ")";
}

// Only a first word of "panel" selects a panel field. Any other first word is taken as an item
// name.
std::string answer(const replay::Outcome &outcome, const std::string &subject) {
    const std::vector<std::string> w = words(subject);
    if (w.empty())
        throw std::invalid_argument("names nothing");
    return w[0] == "panel" ? panelAnswer(outcome, w) : itemAnswer(outcome, w);
}

} // namespace guide
