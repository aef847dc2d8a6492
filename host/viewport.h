// viewport.h: the headless host's orthographic viewports and how they turn
// world points into window pixels and back.
#pragma once

#include "scene.h"

namespace host {

enum class View { front, top, side };

// An orthographic view. Window pixels: x grows right, y grows down; the
// world origin projects to (centerX, centerY).
//   front: looks along +Z, screen right = +X, screen up = +Y; eventAxis (0, 0, 1)
//   top:   looks along -Y, screen right = +X, screen up = -Z; eventAxis (0, -1, 0)
//   side:  looks along -X, screen right = +Z, screen up = +Y; eventAxis (-1, 0, 0)
// The depth is the world point's coordinate along the view direction
// (dot product with axis()).
struct Viewport {
    View view = View::front;
    double pixelsPerUnit = 50.0;
    double centerX = 320.0;
    double centerY = 240.0;
    double gridSize = 1.0;
    // The window's size in pixels, as the view is drawn on screen: one
    // screen pixel is one window pixel, so a drag of N pixels on screen is
    // a drag of N pixels for the tool. Nothing the tool sees depends on it.
    int width = 640;
    int height = 480;

    // Window x, y and the depth along the view direction.
    void project(const Vec3 &world, double &x, double &y, double &depth) const;
    // The world point under pixel (x, y) with the given depth coordinate.
    Vec3 unproject(double x, double y, double depth = 0.0) const;
    Vec3 axis() const; // the view's depth axis, signed
};

} // namespace host
