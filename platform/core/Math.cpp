// Vectors, rotations and angles.
#include "core/Math.h"

#include <algorithm>

namespace qv {

Quat Quat::axisAngle(const Vec3& axis, double degrees) {
    Vec3 a = axis.normalized();
    double h = deg2rad(degrees) * 0.5;
    double s = std::sin(h);
    return {std::cos(h), a.x * s, a.y * s, a.z * s};
}

Quat Quat::euler(double xDeg, double yDeg, double zDeg) {
    return axisAngle(Vec3::up(), yDeg) * axisAngle(Vec3::right(), xDeg) * axisAngle(Vec3::forward(), zDeg);
}

Vec3 Quat::eulerDegrees() const {
    // Inverse of euler(): R = Ry * Rx * Rz.
    double sinx = 2.0 * (w * x - y * z);
    sinx = std::clamp(sinx, -1.0, 1.0);
    double ex = std::asin(sinx);
    double ey, ez;
    if (std::abs(sinx) < 0.999999) {
        ey = std::atan2(2.0 * (x * z + w * y), 1.0 - 2.0 * (x * x + y * y));
        ez = std::atan2(2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z));
    } else {
        ey = std::atan2(-2.0 * (x * z - w * y), 1.0 - 2.0 * (y * y + z * z));
        ez = 0;
    }
    return {rad2deg(ex), rad2deg(ey), rad2deg(ez)};
}

double Quat::angleTo(const Quat& o) const {
    double d = std::abs(w * o.w + x * o.x + y * o.y + z * o.z);
    return rad2deg(2.0 * std::acos(std::min(1.0, d)));
}

namespace {
// Cosine and sine of half the angle whose cosine and sine are (c, s) (a unit vector, or any multiple of one); the
// half angle lies in (-90, 90] degrees.
void halfAngle(double c, double s, double& ch, double& sh) {
    double x = 1 + c, len = std::sqrt(x * x + s * s);  // (1 + cos, sin) points along the half angle
    if (len < 1e-12) {
        ch = 0;
        sh = 1;  // a half turn
    } else {
        ch = x / len;
        sh = s / len;
    }
}
}  // namespace

Quat lookRotation(const Vec3& dir) {
    Vec3 d = dir.normalized();
    if (d.length() == 0) return {};
    // Quat::euler(pitch, yaw, 0) without its trigonometry: the turn about y to face the direction, then about x to
    // look up or down (no roll). Every moving path asks for it every frame.
    const double flat = std::sqrt(d.x * d.x + d.z * d.z);
    double cy = 1, sy = 0;
    if (flat > 0) halfAngle(d.z / flat, d.x / flat, cy, sy);
    double cp, sp;
    halfAngle(flat, -d.y, cp, sp);
    return {cy * cp, cy * sp, sy * cp, -sy * sp};
}

}  // namespace qv
