/*
 * Builds the transforms that take a model's points to world, eye and clip space, and tests spheres
 * against the resulting view volume. Vectors are columns, so in a product the right-hand matrix
 * acts first: projection * view * model. A projection times a lookFrom result gives the
 * view-projection that Frustum is built from. Work stays in double until toFloats narrows it for
 * GL.
 */
#pragma once
// 4x4 matrices (column-major, as GL takes them) for the renderer's views, lights and models, and the view frustum.
#include <cmath>

#include "core/Math.h"

namespace qv::gfx {

struct Mat4 {
    // Starts as the identity, so the builders below set only the entries that differ.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double& at(int row, int col) { return m[col * 4 + row]; }
    double at(int row, int col) const { return m[col * 4 + row]; }
    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
                r.at(rr, c) = s;
            }
        return r;
    }
    // Leaves out the bottom row and does no divide by w, so it suits affine matrices, not a
    // perspective one.
    Vec3 point(const Vec3& p) const {
        return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
                at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
                at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
    }
    void toFloats(float* out) const {
        for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
    }
};

inline Mat4 translation(const Vec3& t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

inline Mat4 scaling(const Vec3& s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

inline Mat4 rotation(const Quat& q) {
    Mat4 r;
    // The columns are the images of the three axes under q.
    const Vec3 axes[3] = {q.rotate(Vec3::right()), q.rotate(Vec3::up()), q.rotate(Vec3::forward())};
    for (int c = 0; c < 3; ++c) {
        r.at(0, c) = axes[c].x;
        r.at(1, c) = axes[c].y;
        r.at(2, c) = axes[c].z;
    }
    return r;
}

// Rigid transforms only: the inverse is the transposed rotation.
inline Mat4 rigidInverse(const Vec3& p, const Quat& q) { return rotation(q.inverse()) * translation(-p); }

// Eye space looks down -z with x to the right and y up, whatever the world's handedness.
inline Mat4 lookFrom(const Vec3& eye, const Vec3& right, const Vec3& up, const Vec3& forward) {
    Mat4 r;
    const Vec3 rows[3] = {right, up, -forward};
    for (int i = 0; i < 3; ++i) {
        r.at(i, 0) = rows[i].x;
        r.at(i, 1) = rows[i].y;
        r.at(i, 2) = rows[i].z;
        // Moves the eye to the origin: a point 5 ahead of it along forward comes out at z = -5.
        r.at(i, 3) = -rows[i].dot(eye);
    }
    return r;
}

inline Mat4 perspective(double fovYDeg, double aspect, double zNear, double zFar) {
    Mat4 r;
    double f = 1.0 / std::tan(deg2rad(fovYDeg) / 2);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // With the divide by w, z = -zNear lands on -1 and z = -zFar on 1.
    r.at(2, 2) = (zFar + zNear) / (zNear - zFar);
    r.at(2, 3) = 2 * zFar * zNear / (zNear - zFar);
    r.at(3, 2) = -1;
    // Clears the identity's 1, so that w is exactly -z, the distance ahead.
    r.at(3, 3) = 0;
    return r;
}

inline Mat4 orthographic(double halfW, double halfH, double zNear, double zFar) {
    Mat4 r;
    r.at(0, 0) = 1 / halfW;
    r.at(1, 1) = 1 / halfH;
    // Depth is linear here and zNear may be 0: with 0 and 300, z = -150 gives 0.
    r.at(2, 2) = -2 / (zFar - zNear);
    r.at(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

// The six clip planes of a view-projection matrix, for sphere tests.
struct Frustum {
    double p[6][4];
    explicit Frustum(const Mat4& vp) {
        for (int i = 0; i < 3; ++i)
            for (int s = 0; s < 2; ++s) {
                double* pl = p[i * 2 + s];
                double sign = s == 0 ? 1 : -1;
                // Clip space keeps -w <= x, y, z <= w, so row 3 plus or minus row i is not
                // negative inside.
                for (int c = 0; c < 4; ++c) pl[c] = vp.at(3, c) + sign * vp.at(i, c);
                // Unit normals make the plane's value a true distance, comparable with a radius.
                double n = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
                for (int c = 0; c < 4; ++c) pl[c] /= n;
            }
    }
    bool sees(const Vec3& c, double radius) const {
        for (auto& pl : p)
            if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -radius) return false;
        return true;
    }
};

}  // namespace qv::gfx
