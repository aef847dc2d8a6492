// demo_scenes.h: the scenarios `toolhost demo` plays: one scene and one short
// interaction per tool.
#pragma once

#include "replay/scenario.h"

#include <string>
#include <vector>

namespace replay {

struct DemoScene {
    std::string title;       // short, for the picture
    std::string description; // what the interaction does and what to see
    Scenario scenario;
};

std::vector<DemoScene> demoScenes();

} // namespace replay
