// svg_boxes.h: reading the boxes out of the pictures toolhost draws, for the
// tests that check nothing in a picture covers anything else: the views of
// a scene and the item names in them, and a panel's control boxes.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace svg_boxes {

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    std::string what;
    bool meets(const Box &o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    bool inside(const Box &o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
};

// Each element that `marker` (e.g. `class="view"`) starts, from the "<"
// before it to the ">" that closes its tag, and for a text element its
// content after it.
struct Tag {
    std::string tag, content;
};

inline std::vector<Tag> tags(const std::string &svg, const std::string &marker) {
    std::vector<Tag> out;
    for (std::size_t at = svg.find(marker); at != std::string::npos; at = svg.find(marker, at + 1)) {
        const std::size_t open = svg.rfind('<', at), close = svg.find('>', at);
        if (open == std::string::npos || close == std::string::npos)
            break;
        const std::size_t end = svg.find('<', close);
        out.push_back({svg.substr(open, close - open + 1), svg.substr(close + 1, end - close - 1)});
    }
    return out;
}

// The number in ` name="N"`, or `fallback` when the tag has none.
inline double number(const std::string &tag, const std::string &name, double fallback = 0) {
    const std::size_t at = tag.find(" " + name + "=\"");
    return at == std::string::npos ? fallback : std::atof(tag.c_str() + at + name.size() + 3);
}

inline std::string text(const std::string &tag, const std::string &name) {
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

// The square of each view of a scene picture.
inline std::vector<Box> views(const std::string &svg) {
    std::vector<Box> out;
    for (const Tag &t : tags(svg, "class=\"view\""))
        out.push_back({number(t.tag, "x"), number(t.tag, "y"), number(t.tag, "width"), number(t.tag, "height"), "view"});
    return out;
}

// The box of each item name: from its start, a line of its font size high
// (the baseline 0.8 of the way down) and as wide as sans-serif lower-case
// letters and digits get (0.62 of the size each, DejaVu Sans's widest).
inline std::vector<Box> itemLabels(const std::string &svg) {
    std::vector<Box> out;
    for (const Tag &t : tags(svg, "class=\"item-label\"")) {
        const double size = number(t.tag, "font-size", 16);
        out.push_back({number(t.tag, "x"), number(t.tag, "y") - 0.8 * size,
                       0.62 * size * static_cast<double>(t.content.size()), size, t.content});
    }
    return out;
}

// The box of each control of a panel picture, as its group gives it.
inline std::vector<Box> controls(const std::string &svg) {
    std::vector<Box> out;
    for (const Tag &t : tags(svg, "class=\"control\"")) {
        const std::string box = text(t.tag, "data-box");
        Box b;
        b.what = box;
        char *end = nullptr;
        b.x = std::strtod(box.c_str(), &end);
        b.y = std::strtod(end, &end);
        b.w = std::strtod(end, &end);
        b.h = std::strtod(end, &end);
        out.push_back(b);
    }
    return out;
}

// What is wrong with a scene picture's names: one outside every view, or
// two covering each other; empty when nothing is.
inline std::vector<std::string> labelFaults(const std::string &svg) {
    std::vector<std::string> out;
    const std::vector<Box> rooms = views(svg), labels = itemLabels(svg);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        bool inView = false;
        for (const Box &room : rooms)
            inView |= labels[i].inside(room);
        if (!inView)
            out.push_back("\"" + labels[i].what + "\" at " + std::to_string(labels[i].x) + ", " +
                          std::to_string(labels[i].y) + " is outside its view");
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            if (labels[i].meets(labels[j]))
                out.push_back("\"" + labels[i].what + "\" and \"" + labels[j].what + "\" overlap");
    }
    return out;
}

// Every pair of a panel picture's controls whose boxes overlap.
inline std::vector<std::string> controlFaults(const std::string &svg) {
    std::vector<std::string> out;
    const std::vector<Box> boxes = controls(svg);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].meets(boxes[j]))
                out.push_back("controls at " + boxes[i].what + " and " + boxes[j].what + " overlap");
    return out;
}

} // namespace svg_boxes
