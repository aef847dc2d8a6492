// timeline.h: what the studio's time bar needs from the scene, read with the
// scene's own envelopes so that the page never interpolates a key itself:
// the keys of the selected items' channels, and the place of every item that
// moves, in each viewport's window pixels, sampled frame by frame over the
// keyed range.
#pragma once

#include "scene.h"
#include "viewport.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <vector>

namespace studio {

// The scene has no frame rate of its own: the time bar steps and plays at
// this one.
constexpr double framesPerSecond = 30.0;
// At most this many samples of an item's place; a longer range is sampled
// every so many frames instead of every frame.
constexpr std::size_t maxSamples = 301;
// At most this many samples over all the moving items: each gets its share
// (two at least), and items past half this many get no path.
constexpr std::size_t maxPathSamples = 2400;
// At most this many keys are listed, over all the selected items' channels.
constexpr std::size_t maxListedKeys = 3000;

// As JSON:
//   fps, start, end (seconds: the keyed range of every item, widened to the
//     current time; a second long at least),
//   first (frame of the first sample), stride (frames between samples),
//   count (samples),
//   keys [{item, channel, times [...], values [...]}] for the selected items'
//     keyed channels, keysLeftOut (keys past maxListedKeys, not listed),
//   paths [{item, views [{xy [x, y, x, y, ...], turn [...]} one per viewport]}]
//     for each item whose position or rotation has two keys or more: at
//     each sample its place in window pixels (to a tenth) and its turn about
//     the view's depth axis (radians); a list holds one sample alone where
//     it is the same at every sample (the item stands still or does not
//     turn in that view), the selected items' first; pathsLeftOut: moving
//     items past the budget, without a path (the views draw them at the
//     current time).
// Items without a path stay where the state's viewports draw them at every
// time.
nlohmann::json timelineJson(const host::Scene &scene, const std::vector<host::Viewport> &viewports);

} // namespace studio
