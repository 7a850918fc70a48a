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

Quat Quat::operator*(const Quat& o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z,
            w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w};
}

Vec3 Quat::rotate(const Vec3& v) const {
    Vec3 q{x, y, z};
    Vec3 t = q.cross(v) * 2.0;
    return v + t * w + q.cross(t);
}

Quat Quat::normalized() const {
    double n = std::sqrt(w * w + x * x + y * y + z * z);
    if (n == 0) return {};
    return {w / n, x / n, y / n, z / n};
}

double Quat::angleTo(const Quat& o) const {
    double d = std::abs(w * o.w + x * o.x + y * o.y + z * o.z);
    return rad2deg(2.0 * std::acos(std::min(1.0, d)));
}

}  // namespace qv
