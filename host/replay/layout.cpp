// layout.cpp: the panel's flow and the names' places.
#include "replay/layout.h"

#include <algorithm>
#include <cmath>

namespace replay {

namespace {

// Edges that only touch do not overlap: a=0, aSize=10, b=10 gives 10 < 10, which is false.
bool overlap(double a, double aSize, double b, double bSize) { return a < b + bSize && b < a + aSize; }

} // namespace

// Two passes: first each control is narrowed within its row, then whole rows are moved down.
std::vector<PlacedControl> flowedControls(const host::Panel &panel) {
    std::vector<PlacedControl> out;
    for (const host::Control &c : panel.controls) {
        // Another control narrows this one only if it starts to the right and its top lies within
        // this control's height. For example, c at x=10 with width 100 and o at x=60 gives w=50.
        // The width never grows.
        double w = c.width;
        for (const host::Control &o : panel.controls)
            if (&o != &c && o.x > c.x && o.y >= c.y && o.y < c.y + c.height)
                w = std::min(w, static_cast<double>(o.x - c.x));
        out.push_back({&c, {static_cast<double>(c.x), static_cast<double>(c.y), w, static_cast<double>(c.height)}});
    }
    // The distinct tool y values, sorted so rows are settled top to bottom.
    std::vector<int> rows;
    for (const PlacedControl &p : out)
        rows.push_back(p.control->y);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    double carried = 0; // how far the rows so far moved down
    std::vector<const PlacedControl *> done;
    for (const int row : rows) {
        // Starting from the shift carried so far keeps the gaps between the tool's rows.
        double y = row + carried;
        // All controls in a row move together, to below the lowest placed control that overlaps
        // any of them horizontally.
        for (const PlacedControl &p : out)
            if (p.control->y == row)
                for (const PlacedControl *above : done)
                    if (overlap(p.box.x, p.box.w, above->box.x, above->box.w))
                        y = std::max(y, above->box.y + above->box.h);
        // y only ever grows from row + carried, so the shift never shrinks as rows go down.
        carried = y - row;
        for (PlacedControl &p : out)
            if (p.control->y == row) {
                p.box.y = y;
                // These are pointers into `out`, which is not resized from here on.
                done.push_back(&p);
            }
    }
    return out;
}

// Counts bytes, so a multi-byte UTF-8 character is given more room than one letter. For example,
// "abc" at size 15 gives 0.62 × 15 × 3 = 27.9.
double nameWidth(const std::string &text, double size) { return 0.62 * size * static_cast<double>(text.size()); }

std::vector<PlacedName> placedNames(const std::vector<NameToPlace> &names, const std::vector<Box> &dots,
                                    const Box &view, const NameStyle &style) {
    // Past mostNamesSearched names, each gets only the first candidate, with no overlap checks.
    const bool search = names.size() <= mostNamesSearched;
    std::vector<PlacedName> placed;
    // A 2-pixel margin inside every edge of the view.
    const Box room{view.x + 2, view.y + 2, view.w - 4, view.h - 4};
    // A name too long for its view is cut, at a whole character, and ends in "...".
    const double letter = nameWidth("m", style.size);
    // Counted in widths of "m", with a floor of 3. At size 15 one letter is 9.3, so room.w 100
    // fits 10 bytes; a room narrower than three letters leaves just "...".
    const std::size_t fits = room.w > 3 * letter ? static_cast<std::size_t>(room.w / letter) : 3;
    for (const NameToPlace &n : names) {
        const double dx = n.dot[0], dy = n.dot[1];
        if (!std::isfinite(dx) || !std::isfinite(dy))
            continue; // a dot beyond the numbers is not drawn either
        std::string text = n.name;
        if (text.size() > fits) {
            std::size_t cut = fits - 3;
            // Steps back over UTF-8 continuation bytes so the cut never splits a character.
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            text = text.substr(0, cut) + "...";
        }
        const double w = nameWidth(text, style.size), h = style.size;
        const double s = style.beside, c = style.corner, t = style.straight;
        std::vector<Box> tries;
        // Twelve rings of six candidates each (72 in all); each ring lies one line height further
        // from the dot.
        for (int ring = 0; ring < (search ? 12 : 1); ++ring) {
            const double far = ring * h;
            for (const auto &at : {std::array<double, 2>{dx + s, dy + c + far}, {dx + s, dy - c - h - far},
                                   {dx - s - w, dy + c + far}, {dx - s - w, dy - c - h - far},
                                   {dx - w / 2, dy - t - h - far}, {dx - w / 2, dy + t + far}})
                // Kept inside the view: at its edge a name slides along it.
                tries.push_back({std::clamp(at[0], room.x, std::max(room.x, room.x + room.w - w)),
                                 std::clamp(at[1], room.y, std::max(room.y, room.y + room.h - h)), w, h});
        }
        const Box *chosen = nullptr;
        // The first pass needs clearance from placed names and dots; the second settles for
        // clearance from names alone.
        for (const bool avoidDots : {true, false}) {
            if (!search)
                break;
            for (const Box &b : tries) {
                const bool clear =
                    std::none_of(placed.begin(), placed.end(), [&](const PlacedName &p) { return p.box.meets(b); }) &&
                    (!avoidDots || std::none_of(dots.begin(), dots.end(), [&](const Box &d) { return d.meets(b); }));
                if (clear) {
                    chosen = &b;
                    break;
                }
            }
            if (chosen)
                break;
        }
        // With nothing clear, the first candidate is used: beside and below the dot, at ring 0,
        // even though it overlaps. The full name is kept alongside the text drawn.
        placed.push_back({n.name, text, chosen ? *chosen : tries.front()});
    }
    return placed;
}

} // namespace replay
