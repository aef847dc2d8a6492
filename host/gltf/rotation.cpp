// rotation.cpp: quaternions and heading, pitch, bank.
#include "gltf/rotation.h"

#include <algorithm>
#include <cmath>

namespace gltf {

namespace {

// Hamilton product a·b of quaternions stored x, y, z, w; applying the result turns by b first and
// then by a.
Quaternion multiply(const Quaternion &a, const Quaternion &b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// Below this cos(pitch) the heading and bank turn about one axis.
constexpr double gimbalCosine = 1e-9;

} // namespace

host::Vec3 anglesOf(const Quaternion &q) {
    // Dividing by the length lets a slightly off-unit quaternion from a file give the same angles
    // as its unit one.
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Written with !(n > 0) so that a NaN length also reads as no rotation.
    if (!(n > 0.0) || !std::isfinite(n))
        return {0.0, 0.0, 0.0};
    const double x = q[0] / n, y = q[1] / n, z = q[2] / n, w = q[3] / n;
    // The rotation matrix's entries the angles need.
    const double r00 = 1 - 2 * (y * y + z * z);
    const double r02 = 2 * (x * z + y * w);
    const double r10 = 2 * (x * y + z * w);
    const double r11 = 1 - 2 * (x * x + z * z);
    const double r12 = 2 * (y * z - x * w);
    const double r20 = 2 * (x * z - y * w);
    const double r22 = 1 - 2 * (x * x + y * y);
    // For R = R_Y(H)·R_X(P)·R_Z(B), r12 = -sin P and this root is |cos P|, so the pitch lies in
    // [-90°, 90°].
    const double cosPitch = std::sqrt(r02 * r02 + r22 * r22);
    const double pitch = std::atan2(-r12, cosPitch);
    // With cos P near zero, r02, r22, r10 and r11 are all near zero, so heading and bank cannot be
    // told apart; the turn goes to the heading.
    if (cosPitch < gimbalCosine)
        return {std::atan2(-r20, r00), pitch, 0.0};
    return {std::atan2(r02, r22), pitch, std::atan2(r10, r11)};
}

Quaternion quaternionOf(const host::Vec3 &hpb) {
    // Half-angle quaternions of a turn about Y, X and Z, multiplied in the order of R_Y·R_X·R_Z.
    const Quaternion h{0.0, std::sin(hpb[0] / 2), 0.0, std::cos(hpb[0] / 2)};
    const Quaternion p{std::sin(hpb[1] / 2), 0.0, 0.0, std::cos(hpb[1] / 2)};
    const Quaternion b{0.0, 0.0, std::sin(hpb[2] / 2), std::cos(hpb[2] / 2)};
    return multiply(multiply(h, p), b);
}

double angleBetween(const Quaternion &a, const Quaternion &b) {
    // The absolute value makes q and -q give the same angle.
    const double d = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
    // 2·acos loses precision near 0; the sine of the half angle keeps it.
    const Quaternion bInverse{-b[0], -b[1], -b[2], b[3]};
    const Quaternion diff = multiply(a, bInverse);
    const double s = std::sqrt(diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]);
    // Identity against a 90° heading (0, 0.7071, 0, 0.7071): d = 0.7071, s = 0.7071, so the result
    // is 2·atan2 = π/2.
    return 2 * std::atan2(s, d);
}

} // namespace gltf
