// pictures.h: the guide's pictures as SVG to inline into its page.
#pragma once

#include "host.h"

#include <string>

namespace guide {

// The panel drawn as a user sees it: a window with the panel's title, each
// control at the place the tool gave it and the host's height, with its
// label and value. Where the tool placed controls over each other, a
// control is narrowed to the room it has and rows flow down, so every
// label and value can be read. The window encloses every control, whatever
// size the tool set.
std::string panelPicture(const host::Panel &panel);

// An SVG document made ready to sit inside an HTML page: without its XML
// declaration, and with every id (and every reference to one) prefixed by
// `idPrefix`, so two pictures on one page never share an id.
std::string inlined(const std::string &svg, const std::string &idPrefix);

} // namespace guide
