// rotation.cpp: turning the captured items about the custom origin.
#include "tamsery.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double degreesToRadians = 0.017453292519943295;

using Matrix = std::array<double, 9>; // row-major: entries 0 to 2 are the first row

void rotateMatrix(Matrix &m, double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                  double m7, double m8) noexcept {
    m = {m0, m1, m2, m3, m4, m5, m6, m7, m8};
}

// The rotation by `a` radians about world axis 1 (X), 2 (Y) or 3 (Z). A
// positive angle turns Y toward Z about X, Z toward X about Y and X toward Y
// about Z. False for any other axis code.
bool axisRotation(int axis, double a, Matrix &m) noexcept {
    const double c = std::cos(a);
    const double s = std::sin(a);
    switch (axis) {
    case 1: rotateMatrix(m, 1, 0, 0, 0, c, s, 0, -s, c); return true;
    case 2: rotateMatrix(m, c, 0, -s, 0, 1, 0, s, 0, c); return true;
    case 3: rotateMatrix(m, c, s, 0, -s, c, 0, 0, 0, 1); return true;
    default: return false;
    }
}

// What one pass of a rotation reads, copied out of the tool: locals the
// key calls cannot change, so nothing is loaded again after each.
struct TurnPass {
    const ItemRecord *items;
    const ItemTurn *turns; // the angles about the axis, or null under "Keep"
    std::size_t count;
    Matrix m;
    Vec3 pivot;
    double a;
};

// Turns every item about world axis `Axis` (1 X, 2 Y, 3 Z). The two
// coordinates across the axis move: each is the item's offset from the
// pivot, as a row, times that coordinate's column of the matrix, plus the
// pivot. The coordinate along the axis stays and is not keyed. With
// `turns`, the item's own angle about the axis turns too. One instance per
// axis, so that every index below is a constant.
template <int Axis>
void turnAbout(const TurnPass &pass, const KeyWriter &setKey) noexcept {
    constexpr int u = acrossAxis(Axis)[0], v = acrossAxis(Axis)[1];
    const TurnPass p = pass;
    for (std::size_t i = 0; i < p.count; ++i) {
        const ItemRecord &record = p.items[i];
        const double x = record.startPosition[0] - p.pivot[0];
        const double y = record.startPosition[1] - p.pivot[1];
        const double z = record.startPosition[2] - p.pivot[2];
        const double movedU = x * p.m[u] + y * p.m[u + 3] + z * p.m[u + 6] + p.pivot[u];
        const double movedV = x * p.m[v] + y * p.m[v + 3] + z * p.m[v + 6] + p.pivot[v];
        // Computed before the first key is written: the key functions are
        // calls the compiler knows nothing of, and every number live across
        // one is stored and loaded again.
        const double turned = p.turns ? p.turns[i].startRotation + p.a : 0.0; // "Keep" reads no angles
        setKey(record.channels[u], movedU);
        setKey(record.channels[v], movedV);
        if (p.turns) setKey(p.turns[i].channel, turned);
    }
}

} // namespace

void applyToItems(ToolInstance &tool) noexcept {
    const double a = tool.angle * degreesToRadians;
    Matrix m{};
    const int axis = std::abs(tool.axis);
    const bool rotates = axisRotation(axis, a, m);
    const Vec3 pivot = tool.customOrigin;
    std::size_t count = std::min(static_cast<std::size_t>(std::max(tool.itemCount, 0)), tool.items.size());
    for (const std::vector<ItemTurn> &turns : tool.turns) count = std::min(count, turns.size());
    const KeyWriter setKey;

    if (!rotates) {
        // No axis: nothing turns, and every coordinate is keyed where it was.
        for (std::size_t i = 0; i < count; ++i) {
            const ItemRecord &record = tool.items[i];
            for (int k = 0; k < 3; ++k)
                setKey(record.channels[k], (record.startPosition[k] - pivot[k]) + pivot[k]);
        }
        return;
    }

    // Under "Rotate" the item's own angle about the axis turns too.
    const ItemTurn *const turns = tool.method == methodRotate
                                      ? tool.turns[static_cast<std::size_t>(rotationSlotOf(tool.axis))].data()
                                      : nullptr;
    const TurnPass pass{tool.items.data(), turns, count, m, pivot, a};
    switch (axis) {
    case 1: turnAbout<1>(pass, setKey); break;
    case 2: turnAbout<2>(pass, setKey); break;
    default: turnAbout<3>(pass, setKey); break;
    }
}
