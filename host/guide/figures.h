// figures.h: the figures a replay gives, written as the user guide writes
// them, and the claims the guide's text makes about them.
#pragma once

#include "replay/session.h"

#include <string>

namespace guide {

// A number as the guide prints it: at most four decimals, trailing zeros
// dropped, never "-0" ("3", "1.5", "0.3333", "-2").
std::string number(double value);

// An angle the scene holds in radians, in degrees as the guide prints it.
std::string degrees(double radians);

// A position "(x, y, z)" in scene units; a rotation "(h, p, b)" in degrees.
std::string position(const host::Vec3 &v);
std::string rotation(const host::Vec3 &radians);

// What a claim speaks of, as its text says it:
//   ITEM position|rotation [before|after]  "(x, y, z)"; rotations in degrees
//   ITEM CHANNEL [before|after|key]         a value (positions in units,
//                                           rotations in degrees) or what
//                                           happened to the key at the time:
//                                           created, changed, kept, removed, none
//   panel KIND [LABEL][#N]                  a panel field after the steps:
//                                           float (a number), choice (the
//                                           entry), info (its text), list
//                                           (the picked item)
// "after" is the default. Gives the replay's answer as the guide prints it;
// throws std::invalid_argument saying what is wrong when the subject names
// nothing in the replay.
std::string answer(const replay::Outcome &outcome, const std::string &subject);

} // namespace guide
