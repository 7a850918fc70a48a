// The renderer's meshes: the unit shapes and the ground of a terrain collider as triangles.
#include "window/Meshes.h"

#include <cmath>

#include "physics/Physics.h"

namespace qv::gfx {

namespace {

using Tris = std::vector<float>;  // x, y, z per vertex, three vertices a triangle

void quad(Tris& t, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    for (const Vec3* v : {&a, &b, &c, &a, &c, &d}) {
        t.push_back(static_cast<float>(v->x));
        t.push_back(static_cast<float>(v->y));
        t.push_back(static_cast<float>(v->z));
    }
}

void tri(Tris& t, const Vec3& a, const Vec3& b, const Vec3& c) {
    for (const Vec3* v : {&a, &b, &c}) {
        t.push_back(static_cast<float>(v->x));
        t.push_back(static_cast<float>(v->y));
        t.push_back(static_cast<float>(v->z));
    }
}

Tris boxTris() {
    Tris t;
    const double h = 0.5;
    auto v = [&](int x, int y, int z) { return Vec3(x ? h : -h, y ? h : -h, z ? h : -h); };
    quad(t, v(0, 0, 0), v(1, 0, 0), v(1, 1, 0), v(0, 1, 0));
    quad(t, v(0, 0, 1), v(0, 1, 1), v(1, 1, 1), v(1, 0, 1));
    quad(t, v(0, 0, 0), v(0, 1, 0), v(0, 1, 1), v(0, 0, 1));
    quad(t, v(1, 0, 0), v(1, 0, 1), v(1, 1, 1), v(1, 1, 0));
    quad(t, v(0, 0, 0), v(0, 0, 1), v(1, 0, 1), v(1, 0, 0));
    quad(t, v(0, 1, 0), v(1, 1, 0), v(1, 1, 1), v(0, 1, 1));
    return t;
}

// Along y from -top to +top with radius 0.5; rings of `sides`.
void tube(Tris& t, int sides, double y0, double y1, double r0, double r1) {
    for (int i = 0; i < sides; ++i) {
        double a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        Vec3 p00(r0 * std::cos(a0), y0, r0 * std::sin(a0)), p01(r0 * std::cos(a1), y0, r0 * std::sin(a1));
        Vec3 p10(r1 * std::cos(a0), y1, r1 * std::sin(a0)), p11(r1 * std::cos(a1), y1, r1 * std::sin(a1));
        if (r0 > 1e-9) tri(t, p00, p01, p11);
        if (r1 > 1e-9) tri(t, p00, p11, p10);
    }
}

Tris cylinderTris() {
    Tris t;
    const int n = 16;
    tube(t, n, -0.5, 0.5, 0.5, 0.5);
    tube(t, n, 0.5, 0.5, 0.5, 0);
    tube(t, n, -0.5, -0.5, 0, 0.5);
    return t;
}

// A ramp: full height at +z, nothing at -z.
Tris wedgeTris() {
    Tris t;
    const double h = 0.5;
    Vec3 a(-h, -h, -h), b(h, -h, -h), c(h, -h, h), d(-h, -h, h), e(-h, h, h), f(h, h, h);
    quad(t, a, b, c, d);  // bottom
    quad(t, d, c, f, e);  // front
    quad(t, a, e, f, b);  // slope
    tri(t, a, d, e);      // sides
    tri(t, b, f, c);
    return t;
}

// Latitude bands between `lat0` and `lat1` (radians from -pi/2 to pi/2), squashed into y0..y1 about the centre.
void bands(Tris& t, int sides, int rings, double lat0, double lat1, double yShift) {
    for (int j = 0; j < rings; ++j) {
        double b0 = lat0 + (lat1 - lat0) * j / rings, b1 = lat0 + (lat1 - lat0) * (j + 1) / rings;
        tube(t, sides, 0.5 * std::sin(b0) + yShift, 0.5 * std::sin(b1) + yShift, 0.5 * std::cos(b0),
             0.5 * std::cos(b1));
    }
}

Tris sphereTris() {
    Tris t;
    bands(t, 14, 8, -kPi / 2, kPi / 2, 0);
    return t;
}

Tris planeTris() {
    Tris t;
    quad(t, {-0.5, 0, -0.5}, {-0.5, 0, 0.5}, {0.5, 0, 0.5}, {0.5, 0, -0.5});
    return t;
}

// A unit-high capsule: a tube of half the height between two half-spheres squashed to a quarter each.
Tris capsuleTris() {
    Tris t;
    const int n = 12;
    tube(t, n, -0.25, 0.25, 0.5, 0.5);
    Tris caps;
    bands(caps, n, 3, 0, kPi / 2, 0);
    for (std::size_t i = 0; i < caps.size(); i += 3) {
        float y = caps[i + 1] * 0.5f;
        t.insert(t.end(), {caps[i], 0.25f + y, caps[i + 2]});
    }
    for (std::size_t i = 0; i < caps.size(); i += 3) {
        float y = caps[i + 1] * 0.5f;
        t.insert(t.end(), {caps[i], -0.25f - y, caps[i + 2]});
    }
    return t;
}

// Its point at the bottom, its base on top: a marker pointing down at what it marks.
Tris coneTris() {
    Tris t;
    const int n = 12;
    tube(t, n, -0.5, 0.5, 0, 0.5);
    tube(t, n, 0.5, 0.5, 0.5, 0);
    return t;
}

// Every shape is convex around `inside`: each triangle wound anticlockwise seen from outside (so back faces can be
// culled), with its face's outward normal. Answers x, y, z, nx, ny, nz per vertex.
std::vector<float> faceOutwards(Tris& t, const Vec3& inside) {
    std::vector<float> out;
    for (std::size_t i = 0; i + 8 < t.size(); i += 9) {
        Vec3 a(t[i], t[i + 1], t[i + 2]), b(t[i + 3], t[i + 4], t[i + 5]), c(t[i + 6], t[i + 7], t[i + 8]);
        Vec3 away = (a + b + c) * (1.0 / 3) - inside;
        if (away.length() < 1e-9) away = Vec3::up();  // the plane, through the centre: its face is up
        Vec3 n = (b - a).cross(c - a).normalized();
        if (n.dot(away) < 0) {
            std::swap(b, c);
            n = -n;
        }
        for (const Vec3* v : {&a, &b, &c})
            for (double x : {v->x, v->y, v->z, n.x, n.y, n.z}) out.push_back(static_cast<float>(x));
    }
    return out;
}

}  // namespace

std::vector<float> shapeMesh(int shape) {
    Tris (*makers[shapeCount])() = {boxTris, cylinderTris, wedgeTris, sphereTris, planeTris, capsuleTris, coneTris};
    Tris tris = makers[shape]();
    return faceOutwards(tris, shape == wedge ? Vec3(0, -1.0 / 6, 1.0 / 6) : Vec3());
}

// The triangles of a terrain collider in its object's frame, split as its collider splits them, facing up.
std::vector<float> terrainMesh(const CollisionTerrain& t) {
    Tris tris;
    const int cols = t.columns, rows = t.rows();
    const double dx = t.size[0] / (cols - 1), dz = t.size[1] / (rows - 1);
    auto at = [&](int i, int j) {
        return Vec3(-t.size[0] / 2 + i * dx, t.heights[std::size_t(j * cols + i)], -t.size[1] / 2 + j * dz);
    };
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
            tri(tris, at(i, j), at(i, j + 1), at(i + 1, j));
            tri(tris, at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
        }
    return faceOutwards(tris, Vec3(0, -1e9, 0));
}

}  // namespace qv::gfx
