#include <epoxy/gl.h>

#include "window/SceneRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneObject.h"
#include "physics/Physics.h"
#include "render/Camera.h"
#include "render/Model.h"
#include "vehicles/Vehicles.h"

namespace qv {

namespace {

// ---- matrices (column-major, as GL takes them) ----

struct Mat4 {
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
    Vec3 point(const Vec3& p) const {
        return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
                at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
                at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
    }
    void toFloats(float* out) const {
        for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
    }
};

Mat4 translation(const Vec3& t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Mat4 scaling(const Vec3& s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

Mat4 rotation(const Quat& q) {
    Mat4 r;
    const Vec3 axes[3] = {q.rotate(Vec3::right()), q.rotate(Vec3::up()), q.rotate(Vec3::forward())};
    for (int c = 0; c < 3; ++c) {
        r.at(0, c) = axes[c].x;
        r.at(1, c) = axes[c].y;
        r.at(2, c) = axes[c].z;
    }
    return r;
}

// Rigid transforms only: the inverse is the transposed rotation.
Mat4 rigidInverse(const Vec3& p, const Quat& q) { return rotation(q.inverse()) * translation(-p); }

// Eye space looks down -z with x to the right and y up, whatever the world's handedness.
Mat4 lookFrom(const Vec3& eye, const Vec3& right, const Vec3& up, const Vec3& forward) {
    Mat4 r;
    const Vec3 rows[3] = {right, up, -forward};
    for (int i = 0; i < 3; ++i) {
        r.at(i, 0) = rows[i].x;
        r.at(i, 1) = rows[i].y;
        r.at(i, 2) = rows[i].z;
        r.at(i, 3) = -rows[i].dot(eye);
    }
    return r;
}

Mat4 perspective(double fovYDeg, double aspect, double zNear, double zFar) {
    Mat4 r;
    double f = 1.0 / std::tan(deg2rad(fovYDeg) / 2);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    r.at(2, 2) = (zFar + zNear) / (zNear - zFar);
    r.at(2, 3) = 2 * zFar * zNear / (zNear - zFar);
    r.at(3, 2) = -1;
    r.at(3, 3) = 0;
    return r;
}

Mat4 orthographic(double halfW, double halfH, double zNear, double zFar) {
    Mat4 r;
    r.at(0, 0) = 1 / halfW;
    r.at(1, 1) = 1 / halfH;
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
                for (int c = 0; c < 4; ++c) pl[c] = vp.at(3, c) + sign * vp.at(i, c);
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

// ---- the light and the look ----

const Vec3 kToSun = Vec3(0.45, 0.82, -0.36).normalized();  // high and to the side
// The near plane as far out as the closest camera allows (the hood camera, a few metres behind the windscreen):
// the depth buffer then tells apart road layers a centimetre apart well into the distance.
constexpr double kNear = 0.3, kFar = 900, kShadowHalf = 45, kShadowDepth = 300;
constexpr int kShadowSize = 2048;

// ---- unit shapes, centred on the origin, 1 along each axis ----

// In the order of the model's own table of shape names.
enum Shape { box, cylinder, wedge, sphere, plane, capsule, cone, shapeCount };
static_assert(kModelShapes.size() == shapeCount && std::string_view(kModelShapes[box]) == "box" &&
              std::string_view(kModelShapes[cylinder]) == "cylinder" &&
              std::string_view(kModelShapes[wedge]) == "wedge" && std::string_view(kModelShapes[sphere]) == "sphere" &&
              std::string_view(kModelShapes[plane]) == "plane" &&
              std::string_view(kModelShapes[capsule]) == "capsule" && std::string_view(kModelShapes[cone]) == "cone");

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

// ---- shaders ----

// One body for GL 3.3 core and for OpenGL ES 3.0 (WebGL 2), which also wants its precisions said.
#ifdef __EMSCRIPTEN__
constexpr const char* kGlslHeader = "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
#else
constexpr const char* kGlslHeader = "#version 330 core\n";
#endif

// Flat shading: the light of each face is worked out once, at its vertices; a fragment adds only its shadow and
// its fog.
const char* const kSceneVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
layout(location = 5) in vec4 aColour;
layout(location = 6) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uEye;
uniform vec3 uToSun;
uniform float uShadowTexel;  // metres per shadow map texel
out vec3 vShadow;
out vec3 vToEye;
flat out vec3 vBase;
flat out vec3 vSun;
flat out float vAlpha;
void main() {
    vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
    // Normals through the cofactors of the model's axes: right for any scale, a flat plane's zero height included.
    vec3 c0 = aM0.xyz, c1 = aM1.xyz, c2 = aM2.xyz;
    vec3 n = normalize(cross(c1, c2) * aNormal.x + cross(c2, c0) * aNormal.y + cross(c0, c1) * aNormal.z);
    // A cool sky fill from above, a warm bounce from below. The sun reaches full strength on any face turned well
    // towards it, so a sunlit side shows nearly the model's own colour (a white truck is white) while a sunlit
    // top is no brighter than its colour.
    vec3 ambient = mix(vec3(0.47, 0.46, 0.45), vec3(0.52, 0.54, 0.58), n.y * 0.5 + 0.5);
    float facing = dot(n, uToSun);
    vBase = aColour.rgb * ambient;
    vSun = aColour.rgb * vec3(0.50, 0.47, 0.42) * smoothstep(0.0, 0.5, facing);
    vAlpha = aColour.a;
    // Looked up a little off the face, further the more the sun grazes it: no acne on walls and slopes.
    vec3 lifted = w.xyz + n * (uShadowTexel * (1.0 + 2.0 * (1.0 - clamp(facing, 0.0, 1.0))));
    vShadow = (uLightViewProj * vec4(lifted, 1.0)).xyz * 0.5 + 0.5;
    vToEye = uEye - w.xyz;
    gl_Position = uViewProj * w;
}
)";

const char* const kSceneFs = R"(in vec3 vShadow;
in vec3 vToEye;
flat in vec3 vBase;
flat in vec3 vSun;
flat in float vAlpha;
uniform vec3 uHorizon;
uniform sampler2DShadow uShadow;
out vec4 fragColour;
void main() {
    float lit = 1.0;
    // One filtered lookup: the sampler compares the four texels around it and blends them (2x2 PCF), on a point
    // already lifted off the face. It fades out towards the edge of the map rather than ending in a line.
    float edge = max(abs(vShadow.x - 0.5), abs(vShadow.y - 0.5)) * 2.0;
    if (vSun.r + vSun.g + vSun.b > 0.0 && edge < 1.0 && vShadow.z < 1.0)
        lit = mix(texture(uShadow, vec3(vShadow.xy, vShadow.z - 0.0005)), 1.0, smoothstep(0.8, 1.0, edge));
    vec3 colour = vBase + vSun * mix(0.35, 1.0, lit);
    float fog = 1.0 - exp(-dot(vToEye, vToEye) * 1.296e-5);  // (0.0036 per metre) squared
    fragColour = vec4(mix(colour, uHorizon, fog), vAlpha);
}
)";

const char* const kDepthVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0); }
)";

const char* const kDepthFs = R"(void main() {}
)";

// One triangle over the screen; the direction looked along at each pixel is linear across it.
const char* const kSkyVs = R"(uniform vec3 uForward;
uniform vec3 uRight;  // scaled to the edge of the view
uniform vec3 uUp;
out vec3 vDir;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vDir = uForward + p.x * uRight + p.y * uUp;
    gl_Position = vec4(p, 0.999999, 1.0);
}
)";

const char* const kSkyFs = R"(in vec3 vDir;
uniform vec3 uHorizon;
uniform vec3 uZenith;
out vec4 fragColour;
void main() {
    float t = clamp(vDir.y * inversesqrt(dot(vDir, vDir)) * 2.2, 0.0, 1.0);
    // A little noise keeps the gradient from banding.
    float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
    fragColour = vec4(mix(uHorizon, uZenith, sqrt(t)) + noise / 255.0, 1.0);
}
)";

GLuint compile(GLenum type, const char* src, Log& log) {
    GLuint s = glCreateShader(type);
    const char* parts[] = {kGlslHeader, src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048];
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        log.error(std::string("window: shader does not compile: ") + info);
    }
    return s;
}

GLuint program(const char* vs, const char* fs, Log& log) {
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, vs, log), f = compile(GL_FRAGMENT_SHADER, fs, log);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048];
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        log.error(std::string("window: shader program does not link: ") + info);
    }
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

void setMat(GLuint prog, const char* name, const Mat4& m) {
    float f[16];
    m.toFloats(f);
    glUniformMatrix4fv(glGetUniformLocation(prog, name), 1, GL_FALSE, f);
}

void setVec(GLuint prog, const char* name, const Vec3& v) {
    glUniform3f(glGetUniformLocation(prog, name), static_cast<float>(v.x), static_cast<float>(v.y),
                static_cast<float>(v.z));
}

struct Instance {
    float model[16];
    float colour[4];
};

std::vector<float> faceOutwards(Tris& t, const Vec3& inside);

// Loads a mesh of position and normal per vertex into `mesh` and sets `vao` to read it, with the model matrix and
// colour per instance from `instances`.
void setUpMesh(GLuint vao, GLuint mesh, GLuint instances, const std::vector<float>& t) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(t.size() * sizeof(float)), t.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    for (int i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(1 + i);
        const auto at = static_cast<std::uintptr_t>(i * 4 * sizeof(float));
        glVertexAttribPointer(1 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<const void*>(at));
        glVertexAttribDivisor(1 + i, 1);
    }
}

// The triangles of a terrain collider in its object's frame, split as its collider splits them, facing up.
std::vector<float> terrainTris(const CollisionTerrain& t) {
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

// A model as drawn this frame.
struct Drawn {
    int shape;
    int mesh = -1;  // a terrain's own mesh (an index into the renderer's), or -1 for the shape's
    Instance inst;
    Vec3 centre;
    double radius;
    bool shadow;
    bool translucent;
};

}  // namespace

struct SceneRenderer::Gl {
    Log& log;
    GLuint scene = 0, depth = 0, sky = 0;
    GLuint vao[shapeCount] = {}, mesh[shapeCount] = {}, instances[shapeCount] = {};
    GLsizei vertices[shapeCount] = {};
    GLuint emptyVao = 0;
    struct Mesh {  // a terrain's, made the first time it is drawn
        const void* of;
        std::size_t heights;
        GLuint vao, mesh, instance;
        GLsizei vertices;
    };
    std::vector<Mesh> meshes;
    GLuint shadowTex = 0, shadowFbo = 0;
    std::vector<Drawn> drawn;
    std::vector<Instance> batch;
    std::vector<const Drawn*> translucent;

    explicit Gl(Log& l) : log(l) {
        scene = program(kSceneVs, kSceneFs, log);
        depth = program(kDepthVs, kDepthFs, log);
        sky = program(kSkyVs, kSkyFs, log);
        Tris (*makers[shapeCount])() = {boxTris, cylinderTris, wedgeTris, sphereTris, planeTris, capsuleTris, coneTris};
        glGenVertexArrays(shapeCount, vao);
        glGenBuffers(shapeCount, mesh);
        glGenBuffers(shapeCount, instances);
        for (int s = 0; s < shapeCount; ++s) {
            Tris tris = makers[s]();
            std::vector<float> t = faceOutwards(tris, s == wedge ? Vec3(0, -1.0 / 6, 1.0 / 6) : Vec3());
            vertices[s] = static_cast<GLsizei>(t.size() / 6);
            setUpMesh(vao[s], mesh[s], instances[s], t);
        }
        glBindVertexArray(0);
        glGenVertexArrays(1, &emptyVao);

        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    ~Gl() {
        glDeleteProgram(scene);
        glDeleteProgram(depth);
        glDeleteProgram(sky);
        glDeleteVertexArrays(shapeCount, vao);
        glDeleteBuffers(shapeCount, mesh);
        glDeleteBuffers(shapeCount, instances);
        glDeleteVertexArrays(1, &emptyVao);
        for (auto& m : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.mesh);
            glDeleteBuffers(1, &m.instance);
        }
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowTex);
    }

    // The mesh of a terrain collider, made when first asked for (and again if its heights change in number).
    int meshOf(const CollisionTerrain& t) {
        for (std::size_t i = 0; i < meshes.size(); ++i)
            if (meshes[i].of == &t && meshes[i].heights == t.heights.size()) return static_cast<int>(i);
        Mesh m{&t, t.heights.size(), 0, 0, 0, 0};
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.mesh);
        glGenBuffers(1, &m.instance);
        std::vector<float> tris = terrainTris(t);
        m.vertices = static_cast<GLsizei>(tris.size() / 6);
        setUpMesh(m.vao, m.mesh, m.instance, tris);
        glBindVertexArray(0);
        meshes.push_back(m);
        return static_cast<int>(meshes.size() - 1);
    }

    void drawOne(const Drawn& d) {
        const GLuint v = d.mesh >= 0 ? meshes[std::size_t(d.mesh)].vao : vao[d.shape];
        const GLuint in = d.mesh >= 0 ? meshes[std::size_t(d.mesh)].instance : instances[d.shape];
        glBindVertexArray(v);
        glBindBuffer(GL_ARRAY_BUFFER, in);
        glBufferData(GL_ARRAY_BUFFER, sizeof(Instance), &d.inst, GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLES, 0, d.mesh >= 0 ? meshes[std::size_t(d.mesh)].vertices : vertices[d.shape],
                              1);
    }

    // Instanced draws, one per shape, of the opaque models `keep` picks; a terrain's mesh on its own.
    template <class Keep>
    void drawBatches(Keep keep) {
        for (auto& d : drawn)
            if (d.mesh >= 0 && keep(d)) drawOne(d);
        for (int s = 0; s < shapeCount; ++s) {
            batch.clear();
            for (auto& d : drawn)
                if (d.shape == s && d.mesh < 0 && keep(d)) batch.push_back(d.inst);
            if (batch.empty()) continue;
            glBindVertexArray(vao[s]);
            glBindBuffer(GL_ARRAY_BUFFER, instances[s]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Instance)), batch.data(),
                         GL_STREAM_DRAW);
            glDrawArraysInstanced(GL_TRIANGLES, 0, vertices[s], static_cast<GLsizei>(batch.size()));
        }
    }
};

SceneRenderer::SceneRenderer() = default;
SceneRenderer::~SceneRenderer() = default;

View SceneRenderer::viewOf(const SceneObject& o) {
    View v;
    v.position = o.position();
    v.rotation = o.rotation();
    if (auto* c = o.get<Camera>()) v.fieldOfView = c->fieldOfView;
    v.camera = o.name();
    v.valid = true;
    return v;
}

View SceneRenderer::activeView(Engine& engine) {
    // Several cameras may be on at once (a cargo hand-over shows the car's camera beside the follow camera): the
    // first in scene order is the one seen.
    const Camera* found = nullptr;
    eachInTrees(engine.roots(), [&](SceneObject& o) {
        if (!o.shownInHierarchy()) return Walk::skip;
        if (auto* c = o.get<Camera>(); c && c->enabled()) {
            found = c;
            return Walk::stop;
        }
        return Walk::into;
    });
    return found ? viewOf(found->object()) : View{};
}

void SceneRenderer::draw(Engine& engine, const View& view, int width, int height) {
    if (!gl_) gl_ = std::make_unique<Gl>(engine.log());
    Gl& g = *gl_;
    const Vec3 horizon(0xE8 / 255.0, 0xF1 / 255.0, 0xF5 / 255.0), zenith(0x9C / 255.0, 0xC9 / 255.0, 0xE8 / 255.0);
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    glViewport(0, 0, width, height);
    glClearColor(static_cast<float>(zenith.x), static_cast<float>(zenith.y), static_cast<float>(zenith.z), 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawn_ = 0;
    if (!view.valid || width <= 0 || height <= 0) return;

    const Vec3 right = view.rotation.rotate(Vec3::right()), up = view.rotation.rotate(Vec3::up()),
               forward = view.rotation.rotate(Vec3::forward());
    const Mat4 viewProj = perspective(view.fieldOfView, double(width) / height, kNear, kFar) *
                          lookFrom(view.position, right, up, forward);
    const Frustum frustum(viewProj);

    // The shadow map covers the ground around the point a little ahead of the eye.
    Vec3 flat(forward.x, 0, forward.z);
    flat = flat.length() > 1e-6 ? flat.normalized() : Vec3::forward();
    const Vec3 focus = Vec3(view.position.x, 0, view.position.z) + flat * (kShadowHalf * 0.6);
    const Vec3 lf = -kToSun;
    const Vec3 lr = Vec3::up().cross(lf).normalized(), lu = lf.cross(lr).normalized();
    // Moved in whole texels across the light, so shadow edges stay put while the view moves.
    const double texel = 2 * kShadowHalf / kShadowSize;
    const double across = focus.dot(lr), upward = focus.dot(lu);
    const Vec3 snapped = focus + lr * (std::floor(across / texel) * texel - across) +
                         lu * (std::floor(upward / texel) * texel - upward);
    const Vec3 lightEye = snapped + kToSun * (kShadowDepth * 0.5);
    const Mat4 lightViewProj = orthographic(kShadowHalf, kShadowHalf, 0, kShadowDepth) * lookFrom(lightEye, lr, lu, lf);
    const Frustum lightFrustum(lightViewProj);

    // Gather the models that can be seen or cast a shadow into view.
    g.drawn.clear();
    std::function<void(const std::vector<SceneObject*>&)> walk = [&](const std::vector<SceneObject*>& list) {
        for (SceneObject* o : list) {
            if (!o->shownInHierarchy()) continue;
            for (auto& c : o->components()) {
                auto* m = dynamic_cast<Model*>(c.get());
                if (!m || !m->enabled()) continue;
                int shape = 0, mesh = -1;
                while (shape < shapeCount && m->shape != kModelShapes[shape]) ++shape;
                if (m->shape == kTerrainShape) {
                    // The ground its object's terrain collider makes, drawn from the same heights.
                    auto* ground = o->get<CollisionTerrain>();
                    if (ground && ground->valid() && ground->size.size() == 2) mesh = g.meshOf(*ground);
                    else if (warned_.insert(o->path()).second)
                        engine.log().error("Model on '" + o->path() + "': a terrain needs a valid CollisionTerrain");
                    if (mesh < 0) continue;
                    shape = box;
                } else if (shape == shapeCount) {
                    if (warned_.insert(o->path()).second)
                        engine.log().error("Model on '" + o->path() + "': unknown shape '" + m->shape +
                                           "', drawn as a box");
                    shape = box;
                }
                Vec3 size(m->size.size() > 0 ? m->size[0] : 1, m->size.size() > 1 ? m->size[1] : 1,
                          m->size.size() > 2 ? m->size[2] : 1);
                Vec3 offset(m->offset.size() > 0 ? m->offset[0] : 0, m->offset.size() > 1 ? m->offset[1] : 0,
                            m->offset.size() > 2 ? m->offset[2] : 0);
                const Vec3 pos = o->position();
                const Quat rot = o->rotation();
                Mat4 world = translation(pos) * rotation(rot);
                if (m->wheel >= 0) {
                    // Spin and steer about the wheel's centre in the frame of the nearest vehicle above.
                    for (SceneObject* p = o->parent(); p; p = p->parent()) {
                        auto* vc = p->get<VehicleController>();
                        if (!vc) continue;
                        auto pose = vc->wheelPose(m->wheel);
                        const Vec3 vp = p->position();
                        const Quat vr = p->rotation();
                        const Vec3 centre = vr.inverse().rotate(o->toWorld(offset) - vp);
                        const Mat4 turn = translation(centre) *
                                          rotation(Quat::axisAngle(Vec3::up(), pose.steer) *
                                                   Quat::axisAngle(Vec3::right(), pose.spin)) *
                                          translation(-centre);
                        world = translation(vp) * rotation(vr) * turn * rigidInverse(vp, vr) * world;
                        break;
                    }
                }
                // A camera placed inside a body (the hood camera in the cab) sees out of it, not its inside.
                if (m->wheel < 0 && mesh < 0 && shape != plane) {
                    const Vec3 local = rot.inverse().rotate(view.position - pos) - offset;
                    if (std::abs(local.x) < size.x / 2 + kNear && std::abs(local.y) < size.y / 2 + kNear &&
                        std::abs(local.z) < size.z / 2 + kNear)
                        continue;
                }
                const Mat4 model = world * translation(offset) * (mesh >= 0 ? scaling({1, 1, 1}) : scaling(size));
                Drawn d;
                d.shape = shape;
                d.mesh = mesh;
                model.toFloats(d.inst.model);
                Colour col = m->drawColour();
                d.inst.colour[0] = col.r;
                d.inst.colour[1] = col.g;
                d.inst.colour[2] = col.b;
                d.inst.colour[3] = col.a;
                d.centre = model.point({0, 0, 0});
                d.radius = 0.5 * Vec3(size.x, shape == plane ? 0 : size.y, size.z).length();
                if (mesh >= 0) {
                    auto* ground = o->get<CollisionTerrain>();
                    auto [low, high] = std::minmax_element(ground->heights.begin(), ground->heights.end());
                    d.centre = model.point({0, (*low + *high) / 2.0, 0});
                    d.radius = 0.5 * Vec3(ground->size[0], *high - *low, ground->size[1]).length();
                }
                d.translucent = col.a < 0.999f;
                d.shadow = m->shadow && !d.translucent && shape != plane;  // a flat plane shades nothing
                if (col.a <= 0) continue;
                if (!frustum.sees(d.centre, d.radius) && !(d.shadow && lightFrustum.sees(d.centre, d.radius))) continue;
                g.drawn.push_back(d);
            }
            walk(o->children());
        }
    };
    walk(engine.roots());
    // Near to far, so hidden surfaces fail the depth test before they are shaded.
    std::sort(g.drawn.begin(), g.drawn.end(), [&](const Drawn& a, const Drawn& b) {
        return (a.centre - view.position).dot(a.centre - view.position) <
               (b.centre - view.position).dot(b.centre - view.position);
    });

    // Shadow map.
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Eye spaces look down -z, which mirrors the world: faces wound anticlockwise outside show clockwise.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(g.depth);
    setMat(g.depth, "uViewProj", lightViewProj);
    g.drawBatches([&](const Drawn& d) { return d.shadow && lightFrustum.sees(d.centre, d.radius); });
    glDisable(GL_POLYGON_OFFSET_FILL);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, width, height);
    // Opaque models, then translucent ones far to near without writing depth.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glUseProgram(g.scene);
    setMat(g.scene, "uViewProj", viewProj);
    setMat(g.scene, "uLightViewProj", lightViewProj);
    setVec(g.scene, "uEye", view.position);
    setVec(g.scene, "uToSun", kToSun);
    glUniform1f(glGetUniformLocation(g.scene, "uShadowTexel"), static_cast<float>(texel));
    setVec(g.scene, "uHorizon", horizon);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g.shadowTex);
    glUniform1i(glGetUniformLocation(g.scene, "uShadow"), 0);
    g.drawBatches([&](const Drawn& d) { return !d.translucent && frustum.sees(d.centre, d.radius); });

    // The sky where nothing opaque was drawn.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(g.sky);
    const double tanY = std::tan(deg2rad(view.fieldOfView) / 2), tanX = tanY * width / height;
    setVec(g.sky, "uForward", forward);
    setVec(g.sky, "uRight", right * tanX);
    setVec(g.sky, "uUp", up * tanY);
    setVec(g.sky, "uHorizon", horizon);
    setVec(g.sky, "uZenith", zenith);
    glBindVertexArray(g.emptyVao);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_CULL_FACE);

    glUseProgram(g.scene);
    glDepthFunc(GL_LESS);
    g.translucent.clear();
    for (auto& d : g.drawn)
        if (d.translucent && frustum.sees(d.centre, d.radius)) g.translucent.push_back(&d);
    std::sort(g.translucent.begin(), g.translucent.end(), [&](const Drawn* a, const Drawn* b) {
        return (a->centre - view.position).length() > (b->centre - view.position).length();
    });
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Drawn* d : g.translucent) g.drawOne(*d);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glUseProgram(0);

    drawn_ = 0;
    for (auto& d : g.drawn)
        if (frustum.sees(d.centre, d.radius)) ++drawn_;
}

}  // namespace qv
