// page.h: the page's files (index.html, its ES modules studio.js, framing.js
// and timeline.js, and studio.css), built into the program so that it needs
// nothing beside it.
#pragma once

#include <string_view>

namespace studio {

// The file's text; empty for a name that is not one of them.
std::string_view pageFile(std::string_view name);

} // namespace studio
