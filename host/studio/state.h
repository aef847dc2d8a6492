// state.h: what the studio's page shows after a step, read from the session
// that played it: the views, the panel, the keys and the scene.
#pragma once

#include "replay/session.h"

#include <nlohmann/json.hpp>

namespace studio {

// An answer's size is bounded whatever the scene: each list below holds at
// most so many entries, the selected items' first, and says how many it
// left out. A scene of a few dozen items is shown whole.
constexpr std::size_t maxListedItems = 500; // the scene's items; a list control's items
constexpr std::size_t maxDrawnItems = 500;  // the items one viewport lists, those in sight first
constexpr std::size_t maxKeyRows = 600;     // the rows of keys
constexpr std::size_t maxDrawnLines = 2000; // the lines the tool draws in one viewport

// How far outside its window an item still counts as in sight (its dot and
// turn mark reach in), in the window's pixels.
constexpr double sightMargin = 40;

// The page's picture of the session, as JSON:
//   time, tool {active, server},
//   items [{name, selected}], itemsLeftOut, selectedLeftOut (of those left
//     out, how many are selected),
//   viewports [{view, grid, scale, center, size [width, height] (the
//     window, as the page draws it), home {scale, center, size} (the
//     framing the scenario gives it), items [{name, selected, before,
//     after (window pixels), turnBefore, turnAfter, box (an item with a
//     mesh: its box's 8 corners in window pixels, corner i at the max
//     along X, Y, Z where bit 0, 1, 2 of i is set)}], those in sight
//     (before or after) first, then those out of sight while there is
//     room; itemsLeftOut (in sight, not listed), itemsOutOfSight (not in
//     sight, not listed), fit null or [[x, y], [x, y]] (the box, in window
//     pixels, round every selected item, or every item when none is, where
//     they are now), lines [{from, to, color}], linesLeftOut, labelSize,
//     labels [{name, text, box [x, y, width, height]}] (where the name of
//     each of the first 256 items whose dot is now inside the window, its
//     edges included, goes; the margin in sight does not count)}],
//   keys [{item, channel, before, after, change}] with before/after
//     {key, value, text}, keysLeftOut,
//   panel null or {title, open, width, height, controls [...]},
//   timeline: the keys and sampled motion the time bar shows (timeline.h).
// Each control: kind ("float", "choice", "button", "drag", "info", "list",
// "heading"), label (trimmed), nth, x, y, width, height, place [x, y,
// width, height] (where it is drawn in the panel's flow), and its value:
// a float's value and text, a choice's index and entries, an info field's
// text, a list's items, itemsLeftOut and picked item, a drag button's field
// {label, nth}.
nlohmann::json stateJson(replay::Session &session, const replay::Scenario &scenario);

} // namespace studio
