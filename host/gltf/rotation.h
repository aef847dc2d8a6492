// rotation.h: turning a glTF quaternion into the host's heading, pitch and
// bank and back. docs/gltf.md states the conventions: R = R_Y(H)·R_X(P)·R_Z(B),
// each a right-handed turn about its axis.
#pragma once

#include "scene.h"

#include <array>

namespace gltf {

using Quaternion = std::array<double, 4>; // x, y, z, w, as glTF stores them

// Heading, pitch, bank (radians) of a quaternion. One that is not of unit
// length is normalised first; a zero or non-finite one reads as no rotation.
// At pitch ±90° the bank is 0 and the heading carries the whole turn.
host::Vec3 anglesOf(const Quaternion &q);

// The unit quaternion of heading, pitch and bank (radians).
Quaternion quaternionOf(const host::Vec3 &hpb);

// The angle in radians between the two rotations (q and -q are the same).
double angleBetween(const Quaternion &a, const Quaternion &b);

} // namespace gltf
