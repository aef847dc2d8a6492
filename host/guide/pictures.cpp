// pictures.cpp: drawing a panel as the user sees it, and preparing an SVG
// document to live inside the guide's page.
#include "guide/pictures.h"

#include "guide/figures.h"
#include "guide/html.h"
#include "replay/layout.h"
#include "replay/session.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace guide {

namespace {

const double titleBar = 22; // the window's title bar
const double border = 10;   // between the window's edge and the controls
const double zoom = 1.5;    // the picture's size on the page, per panel pixel

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0)
        out.erase(out.size() - 2);
    return out;
}

std::string rect(double x, double y, double w, double h, const std::string &style) {
    return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" " +
           style + "/>\n";
}

std::string text(double x, double y, const std::string &content, const std::string &style = "") {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + (style.empty() ? "" : " " + style) + ">" +
           escaped(content) + "</text>\n";
}

// A label's width in panel pixels at the drawing's 11-pixel font, near
// enough to place the box beside it.
double labelWidth(const std::string &label) { return label.empty() ? 0 : 6.6 * static_cast<double>(label.size()) + 7; }

const std::string raised = "fill=\"#e9e9e9\" stroke=\"#8a8a8a\" rx=\"2\"";
const std::string sunken = "fill=\"#ffffff\" stroke=\"#8a8a8a\"";

// Where a control is drawn, the panel's flow.
struct Placed {
    const host::Control *control;
    double x, y, w, h;
};

std::vector<Placed> flowed(const host::Panel &panel) {
    std::vector<Placed> out;
    for (const replay::PlacedControl &p : replay::flowedControls(panel))
        out.push_back({p.control, p.box.x, p.box.y, p.box.w, p.box.h});
    return out;
}

std::string control(const Placed &placed, double x, double y) {
    const host::Control &c = *placed.control;
    const double w = placed.w, h = placed.h, mid = y + h / 2 + 4;
    const std::string label = replay::trimmed(c.label);
    std::string out;
    if (c.kind == host::ControlKind::text)
        return text(x, mid, label, "font-weight=\"bold\"");
    if (c.kind == host::ControlKind::button)
        return rect(x, y + 1, w, h - 2, raised) + text(x + w / 2, mid, label, "text-anchor=\"middle\"");
    if (c.kind == host::ControlKind::dragButton) {
        // A small button with arrows pointing both ways: drag across it.
        const double cx = x + w / 2, cy = y + h / 2;
        return rect(x + 2, y + 2, w - 4, h - 4, raised) + "<path d=\"M " + num(cx - 9) + " " + num(cy) + " L " +
               num(cx - 3) + " " + num(cy - 4) + " L " + num(cx - 3) + " " + num(cy + 4) + " Z M " + num(cx + 9) + " " +
               num(cy) + " L " + num(cx + 3) + " " + num(cy - 4) + " L " + num(cx + 3) + " " + num(cy + 4) +
               " Z\" fill=\"#555\"/>\n";
    }
    if (c.kind == host::ControlKind::itemList) {
        out = rect(x, y, w, h, sunken) + rect(x + w - 12, y, 12, h, "fill=\"#e0e0e0\" stroke=\"#8a8a8a\"");
        return out + text(x + 5, y + 14, "(items)", "fill=\"#888\" font-size=\"10\"");
    }
    // A choice, a float field or an info field: its label, then its box.
    const double boxX = x + labelWidth(label);
    out = text(x, mid, label);
    if (c.kind == host::ControlKind::choice) {
        out += rect(boxX, y + 1, x + w - boxX, h - 2, raised);
        if (c.integer >= 0 && static_cast<std::size_t>(c.integer) < c.entries.size())
            out += text(boxX + 5, mid - 0.5, c.entries[static_cast<std::size_t>(c.integer)], "font-size=\"10\"");
        const double ax = x + w - 10, ay = y + h / 2;
        return out + "<path d=\"M " + num(ax - 4) + " " + num(ay - 2) + " L " + num(ax + 4) + " " + num(ay - 2) +
               " L " + num(ax) + " " + num(ay + 3) + " Z\" fill=\"#555\"/>\n";
    }
    out += rect(boxX, y + 2, x + w - boxX, h - 4, c.kind == host::ControlKind::info ? "fill=\"#dcdcdc\" stroke=\"none\"" : sunken);
    const std::string value = c.kind == host::ControlKind::floatField ? number(c.number) : c.text;
    return out + text(x + w - 4, mid, value, "text-anchor=\"end\"");
}

} // namespace

std::string panelPicture(const host::Panel &panel) {
    const std::vector<Placed> placed = flowed(panel);
    double right = 0, bottom = 0;
    for (const Placed &p : placed) {
        right = std::max(right, p.x + p.w);
        bottom = std::max(bottom, p.y + p.h);
    }
    const double width = std::max(right + border, 200.0), height = titleBar + bottom + border;
    std::string body = rect(0.5, 0.5, width - 1, height - 1, "fill=\"#d4d4d4\" stroke=\"#555\" rx=\"4\"");
    body += rect(0.5, 0.5, width - 1, titleBar, "fill=\"#4a4f57\" stroke=\"#555\" rx=\"4\"");
    body += text(8, 15, panel.title, "fill=\"#ffffff\" font-weight=\"bold\"");
    // Each control in a group that gives its box, for whoever checks that
    // none covers another.
    for (const Placed &p : placed)
        body += "<g class=\"control\" data-box=\"" + num(p.x) + " " + num(titleBar + p.y) + " " + num(p.w) + " " +
                num(p.h) + "\">\n" + control(p, p.x, titleBar + p.y) + "</g>\n";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width * zoom) + "\" height=\"" +
           num(height * zoom) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"sans-serif\" font-size=\"11\" role=\"img\">\n<title>" + escaped(panel.title) +
           " panel</title>\n" + body + "</svg>\n";
}

std::string inlined(const std::string &svg, const std::string &idPrefix) {
    std::string out = svg;
    if (out.rfind("<?xml", 0) == 0)
        out.erase(0, out.find("?>") + 2);
    out.erase(0, out.find_first_not_of("\r\n"));
    for (const std::string from : {" id=\"", "url(#", "href=\"#"}) {
        const std::string to = from + idPrefix;
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    }
    return out;
}

} // namespace guide
