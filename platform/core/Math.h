// Vectors, rotations and angles.
#pragma once
#include <cmath>

namespace qv {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;
    double dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    Vec3 normalized() const {
        double l = length();
        return l > 0 ? *this * (1.0 / l) : Vec3{};
    }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
};

// Unit quaternion. Left-handed, y up, z forward; positive angles turn clockwise when looking along the axis.
struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
    constexpr Quat() = default;
    constexpr Quat(double w_, double x_, double y_, double z_) : w(w_), x(x_), y(y_), z(z_) {}
    static Quat axisAngle(const Vec3& axis, double degrees);
    // Euler angles in degrees, applied about z, then x, then y (world axes).
    static Quat euler(double xDeg, double yDeg, double zDeg);
    static Quat euler(const Vec3& deg) { return euler(deg.x, deg.y, deg.z); }
    Vec3 eulerDegrees() const;
    // Inline: transforms run these for every object every frame.
    Quat operator*(const Quat& o) const {
        return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
                w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
    }
    Vec3 rotate(const Vec3& v) const {
        Vec3 q{x, y, z};
        Vec3 t = q.cross(v) * 2.0;
        return v + t * w + q.cross(t);
    }
    Quat inverse() const { return {w, -x, -y, -z}; }
    Quat normalized() const {
        double n = std::sqrt(w * w + x * x + y * y + z * z);
        if (n == 0) return {};
        return {w / n, x / n, y / n, z / n};
    }
    double angleTo(const Quat& o) const;  // degrees between two orientations
    bool operator==(const Quat&) const = default;
};

constexpr double kPi = 3.14159265358979323846;
inline double deg2rad(double d) { return d * kPi / 180.0; }
inline double rad2deg(double r) { return r * 180.0 / kPi; }

// The rotation that looks along `dir` with the world's up kept up (no roll).
Quat lookRotation(const Vec3& dir);

}  // namespace qv
