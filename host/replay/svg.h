// svg.h: pictures as SVG text: a replay's scene in three views, and a
// tool's panel as the host lays it out.
#pragma once

#include "replay/session.h"

#include <string>
#include <vector>

namespace replay {

// One row per outcome, each with a front, a top and a side view: every item
// before (hollow) and after (filled) with an arrow between, a tick for its
// turn about the view's depth axis when its rotation changed, its name, the
// tool's origin cross and a grid. Each row is titled with what was played,
// the tool and the time, unless `titled` is false.
std::string sceneSvg(const std::vector<Outcome> &outcomes, bool titled = true);

// The rotation component a view shows as a turn about its depth axis:
// bank (2) in front, heading (0) from the top, pitch (1) from the side.
std::size_t rotationShownIn(host::View view);

// Every control of the panel at its position and size, with its label.
std::string panelSvg(const host::Panel &panel);

// The text with &, <, > and " written as entities, for SVG and HTML alike.
std::string escaped(const std::string &text);

} // namespace replay
