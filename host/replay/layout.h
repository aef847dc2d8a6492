// layout.h: where a panel's controls and the items' names are drawn. The
// guide's pictures, `toolhost run --svg` and the studio's page all draw
// from these, so a panel or a view reads the same wherever it is shown.
#pragma once

#include "host.h"

#include <array>
#include <string>
#include <vector>

namespace replay {

// A rectangle in pixels: its top left corner, width and height.
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool meets(const Box &o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// Where a control is drawn: the tool's place and the host's size, moved
// down and narrowed only where the tool placed controls over each other.
struct PlacedControl {
    const host::Control *control = nullptr;
    Box box;
};

// Some tools place controls closer than the host's sizes. A control is
// drawn in the room it has, up to the next control that starts in its row
// to its right (so no value hides under a drag button), and a row that
// would lie over controls above it flows down below them, taking the rows
// after it along: every control keeps the host's height and none covers
// another. One entry per control, in the panel's order.
std::vector<PlacedControl> flowedControls(const host::Panel &panel);

// An item's name to place by its dot.
struct NameToPlace {
    std::string name;
    std::array<double, 2> dot{}; // where the item is drawn
};

// A name as placed: the text drawn (cut with "..." where it is too long
// for the view) and the box it is drawn in; its baseline is 0.8 of the
// box's height below the box's top.
struct PlacedName {
    std::string name, text;
    Box box;
};

// How names are set: the letters' height and how far a name keeps from
// its dot beside it, above or below a corner, and straight above or below.
struct NameStyle {
    double size = 15;
    double beside = 7, corner = 4, straight = 8;
};

// A text's width at `size`: room enough for sans-serif lower-case letters
// and digits.
double nameWidth(const std::string &text, double size);

// The most names a view may have for each to be searched a clear place.
constexpr std::size_t mostNamesSearched = 64;

// Each name by its dot where it stays inside `view` and clear of the names
// placed before it and, where it can, of `dots` (the marks a name had
// better not cover): right below the dot first, then the other corners,
// then above and below it, then the same further out a line at a time;
// failing all, the first. A view with more names than can be read apart
// gets each by its dot, so the time stays in step with the names. A name
// whose dot is not a finite point is left out.
std::vector<PlacedName> placedNames(const std::vector<NameToPlace> &names, const std::vector<Box> &dots,
                                    const Box &view, const NameStyle &style);

} // namespace replay
