// tamsery.h: the Tamsery tool. It rotates the positions of the selected items
// about an origin around the world X, Y or Z axis and, under the Method
// "Rotate", turns each item's own heading, pitch or bank with them.
#pragma once

#include "toolkit.h"

#include <array>
#include <vector>

// Method choice: "Keep" moves the positions only, "Rotate" turns the items'
// own rotation with them.
enum TamseryMethod { methodKeep = 0, methodRotate = 1 };
// Origin choice: "Custom" turns about the typed or picked point, "Average"
// about the centre of the selection.
enum TamseryOrigin { originCustom = 0, originAverage = 1 };

// A captured item as a rotation reads it, in records that each hold only
// what one kind of key is computed from: a drag step reads every record it
// needs once per item and step. Its position, which every rotation keys:
struct ItemRecord {
    Vec3 startPosition{};     // world position at the snapshot
    ChannelSet<3> channels{}; // "Position.X", "Position.Y", "Position.Z"; a null slot is never keyed
};

// One of its own angles, which only "Rotate" turns and keys, and only the
// one of the rotation's axis:
struct ItemTurn {
    double startRotation = 0;     // the heading, pitch or bank in radians at the snapshot
    EnvelopeId channel = nullptr; // "Rotation.H", "Rotation.P" or "Rotation.B"; null is never keyed
};

struct ToolInstance : ToolCommon {
    double angle = 0.0; // degrees, for the next applyToItems
    // One record each per item of the last snapshot, in the same order: the
    // positions, and the headings, pitches and banks (by RotationSlot).
    std::vector<ItemRecord> items;
    std::array<std::vector<ItemTurn>, 3> turns;
};

// The typed angles in degrees, as last taken from the panel. Single precision,
// and kept while the module stays loaded.
extern float angleH, angleP, angleB;

// The handles of the panel built last. values.fields are rotateFieldH, P and
// B, values.nudges their drag buttons; originFields.fields are originFieldX,
// Y and Z, originFields.nudges theirs.
extern OriginPanel panelControls;
extern ControlId itemList;

// Rotates every captured item by `angle` degrees about customOrigin around
// the world axis |axis| and keys what moved at the current time.
void applyToItems(ToolInstance &instance) noexcept;

// While the panel is open: customOrigin into the origin fields.
void showOrigin(const ToolInstance &instance) noexcept;
// While the panel is open: the drag's angle into the rotate field of its
// axis, then customOrigin into the origin fields.
void showDrag(const ToolInstance &instance) noexcept;

// Panel handlers.
void onControlEvent(ControlId control, void *userData) noexcept;
void onApply(ControlId control, void *userData) noexcept;
