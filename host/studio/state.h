// state.h: what the studio's page shows after a step, read from the session
// that played it: the views, the panel, the keys and the scene.
#pragma once

#include "replay/session.h"

#include <nlohmann/json.hpp>

namespace studio {

// The page's whole picture of the session, as JSON:
//   time, tool {active, server}, items [{name, selected}],
//   viewports [{view, grid, scale, center, home {scale, center} (the
//     framing the scenario gives it), items [{name, selected, before,
//     after (window pixels), turnBefore, turnAfter, box (an item with a
//     mesh: its box's 8 corners in window pixels, corner i at the max
//     along X, Y, Z where bit 0, 1, 2 of i is set)}], lines [{from, to,
//     color}]}],
//   keys [{item, channel, before, after, change}] with before/after
//     {key, value, text},
//   panel null or {title, open, width, height, controls [...]},
//   timeline: the keys and sampled motion the time bar shows (timeline.h).
// Each control: kind ("float", "choice", "button", "drag", "info", "list",
// "heading"), label (trimmed), nth, x, y, width, height, and its value:
// a float's value and text, a choice's index and entries, an info field's
// text, a list's items and picked item, a drag button's field {label, nth}.
nlohmann::json stateJson(replay::Session &session, const replay::Scenario &scenario);

} // namespace studio
