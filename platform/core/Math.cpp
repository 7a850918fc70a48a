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

}  // namespace qv
