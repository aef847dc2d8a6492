// conventions_test.cpp: the mapping between glTF's axes and quaternions
// and the host's views and heading, pitch, bank, checked by what a user
// sees: where a point shows in each view, which way an angle turns.
#include "gltf/rotation.h"
#include "host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gltf::Quaternion;
using host::Vec3;

const double quarter = std::acos(0.0);

Vec3 turned(const Quaternion &q, const Vec3 &v) {
    // v + 2w(u×v) + 2u×(u×v), u the vector part
    const Vec3 u{q[0], q[1], q[2]};
    const auto cross = [](const Vec3 &a, const Vec3 &b) {
        return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const Vec3 t = cross(u, v);
    const Vec3 tt = cross(u, t);
    return {v[0] + 2 * q[3] * t[0] + 2 * tt[0], v[1] + 2 * q[3] * t[1] + 2 * tt[1], v[2] + 2 * q[3] * t[2] + 2 * tt[2]};
}

void expectNear(const Vec3 &a, const Vec3 &b, double within) {
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], within) << "component " << i;
}

// Blender shows glTF's (x, y, z) at its own (x, -z, y), Z up. In its Front
// view screen-right is +X and up +Z; in Top, right +X and up +Y; in Left
// (the view from -X), right is -Y and up +Z.
struct BlenderView {
    host::View ours;
    const char *name;
    double (*right)(const Vec3 &blender);
    double (*up)(const Vec3 &blender);
};

TEST(Conventions, APointShowsWhereBlendersMatchingOrthographicViewShowsIt) {
    const BlenderView views[] = {
        {host::View::front, "Front", [](const Vec3 &b) { return b[0]; }, [](const Vec3 &b) { return b[2]; }},
        {host::View::top, "Top", [](const Vec3 &b) { return b[0]; }, [](const Vec3 &b) { return b[1]; }},
        {host::View::side, "Left", [](const Vec3 &b) { return -b[1]; }, [](const Vec3 &b) { return b[2]; }},
    };
    const Vec3 points[] = {{1, 2, 3}, {-4, 0.5, -2}, {0, 0, 7}};
    for (const BlenderView &view : views) {
        SCOPED_TRACE(view.name);
        host::Viewport viewport;
        viewport.view = view.ours;
        viewport.pixelsPerUnit = 10;
        viewport.centerX = viewport.centerY = 0;
        for (const Vec3 &p : points) {
            const Vec3 blender{p[0], -p[2], p[1]};
            double x = 0, y = 0, depth = 0;
            viewport.project(p, x, y, depth); // positions map unchanged
            EXPECT_DOUBLE_EQ(x / 10, view.right(blender));
            EXPECT_DOUBLE_EQ(-y / 10, view.up(blender)); // window y grows down
        }
    }
}

TEST(Conventions, EachAngleIsARightHandedTurnAboutItsAxisAsTamseryTurnsPositions) {
    const double a = 0.7;
    const double c = std::cos(a), s = std::sin(a);
    const Vec3 p{0.3, -1.2, 2.5};
    const double x = p[0], y = p[1], z = p[2];
    // Tamsery's turn of a position about each world axis, and the channel
    // its "Rotate" adds the same angle to.
    struct Case {
        const char *axis;
        Vec3 angles;
        Vec3 tamsery;
    } cases[] = {
        {"X, pitch", {0, a, 0}, {x, y * c - z * s, y * s + z * c}},
        {"Y, heading", {a, 0, 0}, {x * c + z * s, y, -x * s + z * c}},
        {"Z, bank", {0, 0, a}, {x * c - y * s, x * s + y * c, z}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.axis);
        expectNear(turned(gltf::quaternionOf(k.angles), p), k.tamsery, 1e-12);
        expectNear(gltf::anglesOf(gltf::quaternionOf(k.angles)), k.angles, 1e-12);
    }
    // Adding a heading turns rigidly: the same turn applied to the item's
    // own rotation, whatever its pitch and bank.
    const Vec3 pose{0.4, -0.9, 2.1};
    const Quaternion before = gltf::quaternionOf(pose);
    const Quaternion after = gltf::quaternionOf({pose[0] + a, pose[1], pose[2]});
    const Quaternion turn = gltf::quaternionOf({a, 0, 0});
    for (const Vec3 &v : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}})
        expectNear(turned(after, v), turned(turn, turned(before, v)), 1e-12);
}

TEST(Conventions, APositiveHeadingTurnsAModelCounterClockwiseSeenFromAbove) {
    // A model facing the front viewer (+Z) turns toward +X: seen from
    // above (top view, X right and -Z up) its nose goes from the bottom of
    // the screen toward the right, counter-clockwise.
    const Vec3 nose = turned(gltf::quaternionOf({quarter / 3, 0, 0}), {0, 0, 1});
    EXPECT_GT(nose[0], 0.4);
    host::Viewport top;
    top.view = host::View::top;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, depth = 0;
    top.project({0, 0, 1}, x0, y0, depth);
    top.project(nose, x1, y1, depth);
    const double cx = top.centerX, cy = top.centerY;
    // Counter-clockwise on screen (y down): the cross product of the two
    // screen vectors, with y flipped, is positive.
    const double ax = x0 - cx, ay = cy - y0, bx = x1 - cx, by = cy - y1;
    EXPECT_GT(ax * by - ay * bx, 0.0);
    // And the composition order: heading, then pitch, then bank, applied to
    // the model's own vectors bank first.
    const Quaternion hpb = gltf::quaternionOf({quarter, quarter, 0});
    expectNear(turned(hpb, {0, 1, 0}), {1, 0, 0}, 1e-12);
}

TEST(Conventions, QuaternionsAndAnglesGoBothWaysIncludingPitchNinetyDegrees) {
    int checked = 0;
    for (double h = -3.0; h <= 3.0; h += 0.75)
        for (double p : {-quarter, -1.2, -0.3, 0.0, 0.4, 1.5, quarter, quarter - 1e-10, -quarter + 1e-12})
            for (double b = -3.0; b <= 3.0; b += 1.0) {
                const Quaternion q = gltf::quaternionOf({h, p, b});
                const Vec3 back = gltf::anglesOf(q);
                EXPECT_LE(gltf::angleBetween(gltf::quaternionOf(back), q), 1e-9) << h << " " << p << " " << b;
                EXPECT_LE(std::fabs(back[1]), quarter + 1e-12);
                if (std::fabs(std::fabs(p) - quarter) < 1e-8) {
                    EXPECT_EQ(back[2], 0.0) << "at pitch ±90 the heading carries the turn";
                }
                ++checked;
            }
    EXPECT_GT(checked, 0);
    // A quaternion not of unit length is normalised; a zero one is no turn;
    // q and -q are the same turn.
    const Quaternion q = gltf::quaternionOf({0.5, 0.2, -0.1});
    const Vec3 unit = gltf::anglesOf(q);
    expectNear(gltf::anglesOf({3 * q[0], 3 * q[1], 3 * q[2], 3 * q[3]}), unit, 1e-12);
    expectNear(gltf::anglesOf({-q[0], -q[1], -q[2], -q[3]}), unit, 1e-12);
    EXPECT_EQ(gltf::anglesOf({0, 0, 0, 0}), (Vec3{0, 0, 0}));
    EXPECT_EQ(gltf::anglesOf({NAN, 0, 0, 1}), (Vec3{0, 0, 0}));
}

TEST(Conventions, TheHostsParentTransformIsTheQuaternionsTurn) {
    // A child's world position under a turned parent is the parent's
    // quaternion applied to it: the host and the glTF file agree on what
    // a node's rotation does to its children.
    const Vec3 angles{0.8, -0.5, 1.9};
    host::Scene scene;
    host::Item &parent = scene.addItem("parent", {1, 2, 3}, angles);
    host::Item &child = scene.addItem("child", {0.5, -2, 4});
    scene.setParent(child, &parent);
    const Vec3 local = turned(gltf::quaternionOf(angles), {0.5, -2, 4});
    expectNear(scene.worldPosition(child, 0), {local[0] + 1, local[1] + 2, local[2] + 3}, 1e-12);
}

} // namespace
