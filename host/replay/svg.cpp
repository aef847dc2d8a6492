// svg.cpp: drawing scenes and panels as SVG.
#include "replay/svg.h"

#include "replay/layout.h"
#include "replay/report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace replay {

// Each of the four characters becomes its entity and every other byte is copied as it stands.
// Apostrophes pass through unchanged, so attributes built from this text rely on double quotes, as
// every attribute in this file uses.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Layout sizes in SVG user units. A row is heading (when titled) plus box plus caption tall, and
// three boxes with two gaps between them set the picture's width.
const double box = 280;    // a view's square, in pixels
const double gap = 20;     // between views
const double margin = 20;  // around the picture
const double heading = 30; // a row's title
const double caption = 24; // a view's caption under it

const double labelSize = 15; // item names, captions and the key, in user units

// Selected items take these colours in turn and wrap after the eighth. sceneSvg defines one
// arrowhead marker per entry, plus a grey one, with ids that viewSvg builds from the same index.
const char *palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

// Every coordinate and size is written with two decimals, so 3.14159 becomes "3.14".
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string line(double x1, double y1, double x2, double y2, const std::string &style) {
    return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\" " +
           style + "/>\n";
}

// The content is escaped, but the style is pasted as given, so callers pass complete attributes.
std::string text(double x, double y, const std::string &content, const std::string &style = "") {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + (style.empty() ? "" : " " + style) + ">" +
           escaped(content) + "</text>\n";
}

// The column order of every row; sceneSvg's clip ids use an index into this array.
const host::View views[] = {host::View::front, host::View::top, host::View::side};

// Front has no return inside the switch, so it reaches the line after it, together with any value
// that is neither top nor side.
const char *captionOf(host::View view) {
    switch (view) {
    case host::View::top: return "top: X right, Z down";
    case host::View::side: return "side: Z right, Y up";
    case host::View::front: break;
    }
    return "front: X right, Y up";
}

// The screen coordinates (right, up) of a world point in a view, in units.
std::array<double, 2> screenUnits(host::View view, const host::Vec3 &p) {
    // The viewport gives window pixels with y growing downward (viewSvg draws a grid line at u at
    // centerY - u * scale), so negating y gives "up".
    host::Viewport unit;
    unit.view = view;
    unit.pixelsPerUnit = 1;
    unit.centerX = unit.centerY = 0;
    double x = 0, y = 0, depth = 0;
    unit.project(p, x, y, depth);
    return {x, -y};
}

struct Bounds {
    // An empty Bounds has lo = +inf and hi = -inf. centre and extent test lo for finiteness, so
    // nothing added gives a centre of 0 and an extent of 0.
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    void add(const std::array<double, 2> &p) {
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    double centre(int k) const { return std::isfinite(lo[k]) ? (lo[k] + hi[k]) / 2 : 0.0; }
    double extent() const { return std::isfinite(lo[0]) ? std::max(hi[0] - lo[0], hi[1] - lo[1]) : 0.0; }
};

// Both the before and after positions of every item count, plus this view's origin marks.
// Non-finite points are added too, so sceneSvg checks the resulting extent.
Bounds boundsOf(const Outcome &o, host::View view) {
    Bounds b;
    for (const ItemPose &item : o.items) {
        b.add(screenUnits(view, item.positionBefore));
        b.add(screenUnits(view, item.positionAfter));
    }
    for (const OriginMark &mark : o.origins)
        if (mark.view == view)
            b.add(screenUnits(view, mark.point));
    return b;
}

// The first scenario viewport of this kind with a positive grid gives the spacing; without one it
// is 1 world unit.
double gridOf(const Outcome &o, host::View view) {
    for (const ViewportSetup &v : o.viewports)
        if (v.view == view && v.grid > 0)
            return v.grid;
    return 1.0;
}

bool finite(const host::Vec3 &v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// An item's name by its dot, in its colour.
struct Label {
    std::string name, colour;
    // In window pixels, as viewSvg's projection gives them.
    std::array<double, 2> dot;
};

// The names placed inside the view and clear of each other and, where they
// can be, of `dots` (the circles and crosses).
std::string placedLabels(const std::vector<Label> &labels, const std::vector<Box> &dots, const Box &view) {
    std::vector<NameToPlace> names;
    for (const Label &l : labels)
        names.push_back({l.name, l.dot});
    NameStyle style;
    style.size = labelSize;
    std::string out;
    // Names with a dot beyond the numbers are left out: the colours go by name.
    std::size_t next = 0;
    // placedNames may drop names, and the loop assumes the rest come back in the order given.
    // `next` walks forward until the label with the same name is found, so each placed name keeps
    // its item's colour.
    for (const PlacedName &p : placedNames(names, dots, view, style)) {
        while (labels[next].name != p.name)
            ++next;
        // The box's y is its top, so the baseline goes 0.8 of the font size lower: 12 units for a
        // 15-unit label.
        out += text(p.box.x, p.box.y + labelSize * 0.8, p.text,
                    "class=\"item-label\" font-size=\"" + num(labelSize) + "\" fill=\"" + labels[next++].colour + "\"");
    }
    return out;
}

// One view of one outcome, in the square whose top left corner is (x0, y0).
std::string viewSvg(const Outcome &o, host::View view, double scale, double x0, double y0, const std::string &clipId) {
    const Bounds b = boundsOf(o, view);
    host::Viewport vp;
    vp.view = view;
    vp.pixelsPerUnit = scale;
    // These centres put the middle of the bounds at the middle of the square. For example, x0 =
    // 20, centre 3 and scale 10 give centerX = 20 + 140 - 30 = 130, and x = 3 then lands at 130 +
    // 30 = 160, the box's middle.
    vp.centerX = x0 + box / 2 - b.centre(0) * scale;
    vp.centerY = y0 + box / 2 + b.centre(1) * scale;
    auto at = [&](const host::Vec3 &p) {
        double x = 0, y = 0, depth = 0;
        vp.project(p, x, y, depth);
        return std::array<double, 2>{x, y};
    };

    std::vector<Label> labels;
    std::vector<Box> marks;
    // A square of side 2r around a point, which label placement avoids where it can.
    auto keepClear = [&](const std::array<double, 2> &p, double r) { marks.push_back({p[0] - r, p[1] - r, 2 * r, 2 * r}); };
    // Clip ids must be unique in the whole document; sceneSvg makes them from the row and column.
    std::string out = "<clipPath id=\"" + clipId + "\"><rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" +
                      num(box) + "\" height=\"" + num(box) + "\"/></clipPath>\n";
    out += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(box) + "\" height=\"" + num(box) +
           "\" class=\"view\" fill=\"#fbfbfb\" stroke=\"#999\"/>\n";
    // Everything up to the closing </g> is cut to the square; the caption is written after it,
    // outside the clip.
    out += "<g clip-path=\"url(#" + clipId + ")\">\n";

    // The grid, coarsened until its lines are at least 10 pixels apart; the
    // world axes darker.
    double grid = gridOf(o, view);
    // For example, a grid of 1 at a scale of 3 becomes 2 (6 px) and then 4 (12 px).
    while (grid * scale < 10)
        grid *= 2;
    // The world coordinates of the square's left and bottom edges.
    const double left = b.centre(0) - box / 2 / scale, bottom = b.centre(1) - box / 2 / scale;
    for (int k = 0; k < 2; ++k) {
        const double from = k == 0 ? left : bottom;
        // The index of the first grid line at or beyond the edge; lines go on across box / scale
        // units, at most 64 of them.
        const double first = std::ceil(from / grid);
        if (!std::isfinite(first) || !std::isfinite(grid))
            continue; // a scene at the edge of the numbers gets no grid
        for (double n = first; n * grid <= from + box / scale && n < first + 64; ++n) {
            const double u = n * grid;
            // Line index 0 is the world axis and is drawn darker.
            const std::string style = n == 0 ? "stroke=\"#888\" stroke-width=\"1\"" : "stroke=\"#e4e4e4\" stroke-width=\"1\"";
            if (k == 0) {
                const double x = vp.centerX + u * scale;
                out += line(x, y0, x, y0 + box, style);
            } else {
                const double y = vp.centerY - u * scale;
                out += line(x0, y, x0 + box, y, style);
            }
        }
    }

    // Marks from other views, and non-finite points, are not drawn. Each cross has 8-pixel arms
    // and keeps labels clear of the same radius.
    for (const OriginMark &mark : o.origins)
        if (mark.view == view && finite(mark.point)) {
            const auto p = at(mark.point);
            keepClear(p, 8);
            const std::string style = "stroke=\"#c00\" stroke-width=\"2\"";
            out += line(p[0] - 8, p[1], p[0] + 8, p[1], style) + line(p[0], p[1] - 8, p[0], p[1] + 8, style);
        }

    // Only selected items advance `index`, so colours go to selected items in their order, while
    // unselected ones are grey. The marker index and the colour use the same value, because the
    // increment comes after the marker is chosen.
    std::size_t index = 0;
    for (const ItemPose &item : o.items) {
        const std::string marker = item.selected ? std::to_string(index % std::size(palette)) : "grey";
        const std::string colour = item.selected ? palette[index++ % std::size(palette)] : "#aaa";
        // The colour has already been taken, so skipping an item here does not shift the colours
        // of later items.
        if (!finite(item.positionBefore) || !finite(item.positionAfter))
            continue;
        const auto from = at(item.positionBefore), to = at(item.positionAfter);
        // A move of 8 pixels or less gets no arrow, only the two circles.
        if (std::hypot(to[0] - from[0], to[1] - from[1]) > 8)
            out += line(from[0], from[1], to[0], to[1],
                        "stroke=\"" + colour + "\" stroke-width=\"1.5\" marker-end=\"url(#arrow-" + marker + ")\"");
        // Before is a hollow circle of radius 5 and after a filled one of radius 4. The keep-clear
        // radii of 6 and 5 below are slightly larger.
        out += "<circle cx=\"" + num(from[0]) + "\" cy=\"" + num(from[1]) + "\" r=\"5\" fill=\"none\" stroke=\"" +
               colour + "\" stroke-width=\"1.5\"/>\n";
        out += "<circle cx=\"" + num(to[0]) + "\" cy=\"" + num(to[1]) + "\" r=\"4\" fill=\"" + colour + "\"/>\n";
        const std::size_t turn = rotationShownIn(view);
        // Both ticks start at the after position and are 24 pixels long, with the angle taken in
        // radians. The sine is subtracted because window y grows downward. The dashed tick is
        // before and the solid one after.
        if (item.rotationBefore[turn] != item.rotationAfter[turn]) {
            auto tick = [&](double angle, const std::string &style) {
                if (std::isfinite(angle))
                    out += line(to[0], to[1], to[0] + 24 * std::cos(angle), to[1] - 24 * std::sin(angle),
                                "stroke=\"" + colour + "\" stroke-width=\"1.5\" " + style);
            };
            tick(item.rotationBefore[turn], "stroke-dasharray=\"3 2\" opacity=\"0.6\"");
            tick(item.rotationAfter[turn], "");
        }
        labels.push_back({item.name, colour, to});
        keepClear(from, 6);
        keepClear(to, 5);
    }
    out += placedLabels(labels, marks, {x0, y0, box, box});
    out += "</g>\n";
    // The caption sits 17 units below the square, inside the 24-unit caption band.
    out += text(x0, y0 + box + 17, captionOf(view), "font-size=\"" + num(labelSize) + "\" fill=\"#555\"");
    return out;
}

// An SVG document of the given size in user units, shown `zoom` times as large.
std::string document(double width, double height, const std::string &body, double zoom = 1) {
    // Width and height are multiplied by zoom while the viewBox stays in user units, so zoom
    // enlarges the whole picture; the first rect paints the background white.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width * zoom) + "\" height=\"" + num(height * zoom) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\" font-family=\"sans-serif\">\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + body + "</svg>\n";
}

} // namespace

// Any view other than top or side is treated as front and gets bank (2).
std::size_t rotationShownIn(host::View view) { return view == host::View::top ? 0 : view == host::View::side ? 1 : 2; }

std::string sceneSvg(const std::vector<Outcome> &outcomes, bool titled) {
    // 2 * 20 + 3 * 280 + 2 * 20 = 920 units wide; a titled row is 30 + 280 + 24 = 334 tall.
    const double width = 2 * margin + 3 * box + 2 * gap;
    const double rowTitle = titled ? heading : 0;
    const double rowHeight = rowTitle + box + caption;
    // An arrowhead in each item colour.
    std::string body = "<defs>\n";
    // The loop runs one step past the palette, and that last step makes the grey marker.
    for (std::size_t i = 0; i <= std::size(palette); ++i) {
        const bool grey = i == std::size(palette);
        body += "<marker id=\"arrow-" + (grey ? std::string("grey") : std::to_string(i)) +
                "\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"7\" markerHeight=\"7\" "
                "orient=\"auto\"><path d=\"M 0 0 L 10 5 L 0 10 z\" fill=\"" +
                (grey ? std::string("#aaa") : palette[i]) + "\"/></marker>\n";
    }
    body += "</defs>\n";
    double y = margin;
    std::size_t row = 0;
    for (const Outcome &o : outcomes) {
        // One scale for the three views of a row, so they can be compared.
        double extent = 2.0;
        for (host::View view : views)
            extent = std::max(extent, boundsOf(o, view).extent());
        // Infinite item positions give an infinite extent, which would make the scale 0.
        if (!std::isfinite(extent))
            extent = 2.0;
        const double scale = (box - 60) / extent;
        if (titled)
            body += text(margin, y + 18, o.title + "  |  " + o.server + "  |  time " + formatNumber(o.time),
                         "font-size=\"16\" font-weight=\"bold\"");
        for (std::size_t v = 0; v < 3; ++v)
            body += viewSvg(o, views[v], scale, margin + static_cast<double>(v) * (box + gap), y + rowTitle,
                            "view" + std::to_string(row) + "_" + std::to_string(v));
        // Each row is followed by a gap. After the last row, y is where the key goes; the document
        // ends one key line and a margin below it.
        y += rowHeight + gap;
        ++row;
    }
    const std::string key = "font-size=\"" + num(labelSize) + "\" fill=\"#555\"";
    body += text(margin, y + 4, "hollow: before  |  filled: after  |  red cross: the tool's origin", key);
    body += text(margin, y + 4 + labelSize * 1.4,
                 "ticks: the turn about the view's depth axis, dashed before  |  grey: not selected", key);
    return document(width, y + 4 + labelSize * 1.4 + margin, body);
}

std::string panelSvg(const host::Panel &panel) {
    // The picture grows to take in controls that reach beyond the size the panel declares; the
    // dashed rect still shows the declared size.
    double right = panel.width, bottom = panel.height;
    for (const host::Control &c : panel.controls) {
        right = std::max(right, static_cast<double>(c.x + c.width));
        bottom = std::max(bottom, static_cast<double>(c.y + c.height));
    }
    // Controls are drawn 60 units down, below the title and the size note.
    const double top = margin + heading + 10;
    std::string body = text(margin, margin + 14, panel.title, "font-size=\"14\" font-weight=\"bold\"");
    body += text(margin, margin + 30,
                 "dashed: " + std::to_string(panel.width) + " x " + std::to_string(panel.height) +
                     " pixels, the size the tool sets",
                 "font-size=\"10\" fill=\"#555\"");
    body += "<rect x=\"" + num(margin) + "\" y=\"" + num(top) + "\" width=\"" + num(panel.width) + "\" height=\"" +
            num(panel.height) + "\" fill=\"#f4f4f4\" stroke=\"#666\" stroke-dasharray=\"4 3\"/>\n";
    using host::ControlKind;
    const struct {
        ControlKind kind;
        const char *fill;
    } fills[] = {{ControlKind::choice, "#dbe9f6"},     {ControlKind::text, "#eeeeee"},   {ControlKind::floatField, "#ffffff"},
                 {ControlKind::dragButton, "#f6e3c6"}, {ControlKind::button, "#d8efd3"}, {ControlKind::info, "#f1f1d0"},
                 {ControlKind::itemList, "#e8dcf2"}};
    // Kinds not listed in fills stay white. With no break, the last match would win, but each kind
    // appears once.
    for (const host::Control &c : panel.controls) {
        const char *fill = "#ffffff";
        for (const auto &f : fills)
            if (c.kind == f.kind)
                fill = f.fill;
        const double x = margin + c.x, y = top + c.y;
        // The title element gives each control a hover text with its type, label, position and
        // size.
        body += "<g><title>" + escaped(c.typeName + " \"" + c.label + "\" at " + std::to_string(c.x) + ", " +
                                       std::to_string(c.y) + ", " + std::to_string(c.width) + " x " +
                                       std::to_string(c.height)) + "</title>\n";
        body += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(c.width) + "\" height=\"" +
                num(c.height) + "\" fill=\"" + fill + "\" fill-opacity=\"0.85\" stroke=\"#333\"/>\n";
        // An unlabelled drag button shows "<>". A choice adds its entry only when the index is
        // within the entries, a float field adds its value, and an item list shows a fixed label.
        std::string label = c.label.empty() ? (c.kind == host::ControlKind::dragButton ? "<>" : "") : trimmed(c.label);
        if (c.kind == host::ControlKind::choice && c.integer >= 0 && static_cast<std::size_t>(c.integer) < c.entries.size())
            label += ": " + c.entries[static_cast<std::size_t>(c.integer)];
        else if (c.kind == host::ControlKind::floatField)
            label += " " + formatNumber(c.number);
        else if (c.kind == host::ControlKind::itemList)
            label = "(item list)";
        // The baseline sits 13 units down, or 3 units above the bottom for shorter controls.
        body += text(x + 3, y + std::min(13.0, c.height - 3.0), label, "font-size=\"10\"") + "</g>\n";
    }
    body += text(margin, top + bottom + 18, "choice blue, float field white, drag button orange, button green,",
                 "font-size=\"10\" fill=\"#555\"");
    body += text(margin, top + bottom + 31, "info field yellow, heading grey, item list violet",
                 "font-size=\"10\" fill=\"#555\"");
    // At least 360 units wide, and shown at twice its size.
    return document(std::max(2 * margin + right, 360.0), top + bottom + 31 + margin, body, 2);
}

} // namespace replay
