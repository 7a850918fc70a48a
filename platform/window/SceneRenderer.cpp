// The 3D renderer: the scene's models drawn as passes (gather, shadow, opaque, sky, translucent).
#include <epoxy/gl.h>

#include "window/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneObject.h"
#include "physics/Physics.h"
#include "render/Camera.h"
#include "render/Model.h"
#include "window/GuideDraw.h"
#include "window/Matrices.h"
#include "window/Meshes.h"
#include "window/Shaders.h"

namespace qv {

using namespace gfx;

namespace {

static_assert(kModelShapes.size() == shapeCount && std::string_view(kModelShapes[box]) == "box" &&
              std::string_view(kModelShapes[cylinder]) == "cylinder" &&
              std::string_view(kModelShapes[wedge]) == "wedge" && std::string_view(kModelShapes[sphere]) == "sphere" &&
              std::string_view(kModelShapes[plane]) == "plane" &&
              std::string_view(kModelShapes[capsule]) == "capsule" && std::string_view(kModelShapes[cone]) == "cone");

// ---- the light and the look ----

const Vec3 kToSun = Vec3(0.45, 0.82, -0.36).normalized();  // high and to the side
// The near plane as far out as the closest camera allows (the hood camera, a few metres behind the windscreen):
// the depth buffer then tells apart road layers a centimetre apart well into the distance.
constexpr double kNear = 0.3, kFar = 900;
// Two shadow maps side by side in one texture, each fitted around a point ahead of the eye: a near one for the
// vehicles and what they pass, sharp, and a far one for the street ahead, coarser: sharper near the vehicles than
// one map of 2048 texels a side over the far one's ground, at half its texels to clear and fill.
constexpr int kShadowSize = 1024;  // texels a side of each map
constexpr double kShadowDepth = 300;
struct Cascade {
    double half;   // metres from the map's centre to its edge
    double ahead;  // metres from the eye to the map's centre, along the view
};
constexpr Cascade kCascades[2] = {{20, 15}, {42, 30}};
// Where the fog has turned a model all but the colour of the horizon (within 1/255): nothing further is drawn.
constexpr double kFogEnd = 650;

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

// A model as drawn this frame.
struct Drawn {
    const SceneObject* object;
    int shape;
    int mesh = -1;  // a terrain's own mesh (an index into the renderer's), or -1 for the shape's
    Instance inst;
    Vec3 centre;
    double radius;
    double top;  // height of its top face, for a flat one
    bool shadow;
    bool translucent;
    bool flat;      // a layer of the ground: a thin box or plane, or a terrain
    bool seen;      // in the eye's view
    bool casts[2];  // a shadow into the near and the far map
};

// Boxes and planes no thicker than this are drawn as layers of the ground (roads, markings, yards).
constexpr double kFlat = 0.25;

// What one picture is drawn from: the eye's and the sun's view-projections and frusta.
struct Frame {
    const View& view;
    int width, height;
    Vec3 right, up, forward;
    Mat4 viewProj, lightViewProj[2];
    Frustum frustum, lightFrustum[2];
    Vec3 horizon, zenith;
    GLuint target;  // the framebuffer drawn into
};

// A shadow map covers the ground around a point ahead of the eye, moved in whole texels across the light so that
// shadow edges stay put while the view moves; its size never changes with the view, so neither do its texels.
Mat4 sunViewProj(const View& view, const Vec3& forward, const Cascade& c) {
    Vec3 flat(forward.x, 0, forward.z);
    flat = flat.length() > 1e-6 ? flat.normalized() : Vec3::forward();
    // Along the view as it looks down (to the ground ahead of a chase camera), never up into the sky.
    const Vec3 focus = view.position + (forward.y < 0 ? forward : flat) * c.ahead;
    const Vec3 lf = -kToSun;
    const Vec3 lr = Vec3::up().cross(lf).normalized(), lu = lf.cross(lr).normalized();
    const double texel = 2 * c.half / kShadowSize;
    const double across = focus.dot(lr), upward = focus.dot(lu);
    const Vec3 snapped = focus + lr * (std::floor(across / texel) * texel - across) +
                         lu * (std::floor(upward / texel) * texel - upward);
    const Vec3 lightEye = snapped + kToSun * (kShadowDepth * 0.5);
    return orthographic(c.half, c.half, 0, kShadowDepth) * lookFrom(lightEye, lr, lu, lf);
}

// What every pass of one picture needs of its view.
Frame frameOf(const View& view, int width, int height, const Vec3& horizon, const Vec3& zenith, GLuint target) {
    const Vec3 right = view.rotation.rotate(Vec3::right()), up = view.rotation.rotate(Vec3::up()),
               forward = view.rotation.rotate(Vec3::forward());
    const Mat4 viewProj = perspective(view.fieldOfView, double(width) / height, kNear, kFar) *
                          lookFrom(view.position, right, up, forward);
    const Mat4 nearSun = sunViewProj(view, forward, kCascades[0]), farSun = sunViewProj(view, forward, kCascades[1]);
    return Frame{view,
                 width,
                 height,
                 right,
                 up,
                 forward,
                 viewProj,
                 {nearSun, farSun},
                 Frustum(viewProj),
                 {Frustum(nearSun), Frustum(farSun)},
                 horizon,
                 zenith,
                 target};
}

}  // namespace

struct SceneRenderer::Gl {
    Log& log;
    GLuint scene = 0, depth = 0, sky = 0, cover = 0;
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
    GuideTrails guides;
    std::unordered_map<const SceneObject*, std::uint64_t> stamps;  // each seen object's world stamp when last drawn

    // Seen models whose object's world position or rotation was worked out anew since the last picture.
    std::size_t countMoving() {
        if (stamps.size() > 8192) stamps.clear();  // objects of scenes gone
        std::size_t n = 0;
        for (auto& d : drawn) {
            if (!d.seen) continue;
            auto [at, added] = stamps.try_emplace(d.object, 0);
            const std::uint64_t now = d.object->worldStamp();
            n += !added && at->second != now;
            at->second = now;
        }
        return n;
    }

    explicit Gl(Log& l) : log(l) {
        scene = program(kGlslHeader, kSceneVs, kSceneFs, log);
        depth = program(kGlslHeader, kDepthVs, kDepthFs, log);
        sky = program(kGlslHeader, kSkyVs, kSkyFs, log);
        cover = program(kGlslHeader, kCoverVs, kDepthFs, log);
        glGenVertexArrays(shapeCount, vao);
        glGenBuffers(shapeCount, mesh);
        glGenBuffers(shapeCount, instances);
        for (int s = 0; s < shapeCount; ++s) {
            std::vector<float> t = shapeMesh(s);
            vertices[s] = static_cast<GLsizei>(t.size() / 6);
            setUpMesh(vao[s], mesh[s], instances[s], t);
        }
        glBindVertexArray(0);
        glGenVertexArrays(1, &emptyVao);

        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 2 * kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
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
        const GLenum none = GL_NONE;  // glDrawBuffers: GLES 3.0 (the web) has no glDrawBuffer
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    ~Gl() {
        glDeleteProgram(scene);
        glDeleteProgram(depth);
        glDeleteProgram(sky);
        glDeleteProgram(cover);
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
        std::vector<float> tris = terrainMesh(t);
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

    // The passes of a picture, in order: gather the models that can be seen or cast a shadow into view; mark what
    // the UI covers; the sun's shadow maps; the opaque models; the sky where nothing opaque was drawn; the
    // translucent ones.
    void gather(Engine& engine, const Frame& f, std::set<std::string>& warned);
    void coverPass(const Frame& f, const std::vector<UiRect>& covered);
    void shadowPass(const Frame& f);
    void opaquePass(const Frame& f);
    void skyPass(const Frame& f);
    void translucentPass(const Frame& f);

    // Instanced draws, one per shape, of the opaque models `keep` picks, in the order drawn: what stands on the
    // ground, then the ground's layers; a terrain's mesh on its own, last.
    template <class Keep>
    void drawBatches(Keep keep) {
        for (bool flat : {false, true}) drawShapes([&](const Drawn& d) { return d.flat == flat && keep(d); });
        for (auto& d : drawn)
            if (d.mesh >= 0 && keep(d)) drawOne(d);
    }

    template <class Keep>
    void drawShapes(Keep keep) {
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

void SceneRenderer::Gl::gather(Engine& engine, const Frame& f, std::set<std::string>& warned) {
    // The models that can be seen or cast a shadow into view, near to far.
    drawn.clear();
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
                    if (ground && ground->valid() && ground->size.size() == 2) mesh = meshOf(*ground);
                    else if (warned.insert(o->path()).second)
                        engine.log().error("Model on '" + o->path() + "': a terrain needs a valid CollisionTerrain");
                    if (mesh < 0) continue;
                    shape = box;
                } else if (shape == shapeCount) {
                    if (warned.insert(o->path()).second)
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
                const Mat4 world = translation(pos) * rotation(rot);
                // A camera placed inside a body (the hood camera in the cab) sees out of it, not its inside.
                if (mesh < 0 && shape != plane) {
                    const Vec3 local = rot.inverse().rotate(f.view.position - pos) - offset;
                    if (std::abs(local.x) < size.x / 2 + kNear && std::abs(local.y) < size.y / 2 + kNear &&
                        std::abs(local.z) < size.z / 2 + kNear)
                        continue;
                }
                const Mat4 model = world * translation(offset) * (mesh >= 0 ? scaling({1, 1, 1}) : scaling(size));
                Drawn d;
                d.object = o;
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
                // A flat plane shades nothing, nor does the ground, which has nothing under it (its slopes are far
                // gentler than the high sun).
                d.shadow = m->shadow && !d.translucent && shape != plane && mesh < 0;
                d.flat = mesh >= 0 || ((shape == box || shape == plane) && size.y <= kFlat);
                d.top = d.centre.y + (mesh >= 0 ? 0 : size.y / 2);
                if (col.a <= 0) continue;
                if ((d.centre - f.view.position).length() - d.radius > kFogEnd) continue;  // all fog
                d.seen = f.frustum.sees(d.centre, d.radius);
                for (int c = 0; c < 2; ++c) d.casts[c] = d.shadow && f.lightFrustum[c].sees(d.centre, d.radius);
                if (!d.seen && !d.casts[0] && !d.casts[1]) continue;
                drawn.push_back(d);
            }
            walk(o->children());
        }
    };
    walk(engine.roots());
    // The guide trails' chevrons, thin layers on the road (window/GuideDraw.cpp).
    eachGuideChevronBox(engine, guides, [&](const Mat4& model, const Colour& col, const SceneObject& owner) {
        Drawn d{};
        d.object = &owner;
        d.shape = box;
        model.toFloats(d.inst.model);
        d.inst.colour[0] = col.r;
        d.inst.colour[1] = col.g;
        d.inst.colour[2] = col.b;
        d.inst.colour[3] = 1;
        d.centre = model.point({0, 0, 0});
        d.radius = 1.5;
        d.top = model.point({0, 0.5, 0}).y;
        d.flat = true;
        d.seen = f.frustum.sees(d.centre, d.radius);
        if (d.seen) drawn.push_back(d);
    });
    // Near to far, so hidden surfaces fail the depth test before they are shaded; the layers of the ground (roads,
    // yards, the ground itself, the sea) after everything standing on them, from the top layer down, so each layer
    // is shaded only where nothing above it covers it.
    std::sort(drawn.begin(), drawn.end(), [&](const Drawn& a, const Drawn& b) {
        if (a.flat != b.flat) return b.flat;
        if (a.flat && a.top != b.top) return a.top > b.top;
        return (a.centre - f.view.position).dot(a.centre - f.view.position) <
               (b.centre - f.view.position).dot(b.centre - f.view.position);
    });
}

void SceneRenderer::Gl::coverPass(const Frame& f, const std::vector<UiRect>& covered) {
    // The nearest depth where the UI paints over the picture: nothing of the scene or the sky is shaded there.
    if (covered.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, f.target);
    glViewport(0, 0, f.width, f.height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(cover);
    glBindVertexArray(emptyVao);
    const GLint at = glGetUniformLocation(cover, "uRect");
    for (const UiRect& r : covered) {
        const float x0 = 2 * r.x / static_cast<float>(f.width) - 1,
                    x1 = 2 * (r.x + r.w) / static_cast<float>(f.width) - 1;
        const float y0 = 1 - 2 * (r.y + r.h) / static_cast<float>(f.height),
                    y1 = 1 - 2 * r.y / static_cast<float>(f.height);
        glUniform4f(at, x0, y0, x1, y1);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_LESS);
}

void SceneRenderer::Gl::shadowPass(const Frame& f) {
    // Shadow map.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, 2 * kShadowSize, kShadowSize);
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
    glUseProgram(depth);
    for (int c = 0; c < 2; ++c) {
        glViewport(c * kShadowSize, 0, kShadowSize, kShadowSize);
        setMat(depth, "uViewProj", f.lightViewProj[c]);
        drawShapes([&](const Drawn& d) { return d.casts[c]; });
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void SceneRenderer::Gl::opaquePass(const Frame& f) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(f.target));
    glViewport(0, 0, f.width, f.height);
    // Opaque models, then translucent ones far to near without writing depth.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glUseProgram(scene);
    setMat(scene, "uViewProj", f.viewProj);
    setMat(scene, "uLightNear", f.lightViewProj[0]);
    setMat(scene, "uLightFar", f.lightViewProj[1]);
    setVec(scene, "uEye", f.view.position);
    setVec(scene, "uToSun", kToSun);
    glUniform2f(glGetUniformLocation(scene, "uShadowTexel"), static_cast<float>(2 * kCascades[0].half / kShadowSize),
                static_cast<float>(2 * kCascades[1].half / kShadowSize));
    setVec(scene, "uHorizon", f.horizon);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glUniform1i(glGetUniformLocation(scene, "uShadow"), 0);
    drawBatches([&](const Drawn& d) { return !d.translucent && d.seen; });
}

void SceneRenderer::Gl::skyPass(const Frame& f) {
    // The sky where nothing opaque was drawn.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(sky);
    const double tanY = std::tan(deg2rad(f.view.fieldOfView) / 2), tanX = tanY * f.width / f.height;
    setVec(sky, "uForward", f.forward);
    setVec(sky, "uRight", f.right * tanX);
    setVec(sky, "uUp", f.up * tanY);
    setVec(sky, "uHorizon", f.horizon);
    setVec(sky, "uZenith", f.zenith);
    glBindVertexArray(emptyVao);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_CULL_FACE);
}

void SceneRenderer::Gl::translucentPass(const Frame& f) {
    glUseProgram(scene);
    glDepthFunc(GL_LESS);
    translucent.clear();
    for (auto& d : drawn)
        if (d.translucent && d.seen) translucent.push_back(&d);
    std::sort(translucent.begin(), translucent.end(), [&](const Drawn* a, const Drawn* b) {
        return (a->centre - f.view.position).length() > (b->centre - f.view.position).length();
    });
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Drawn* d : translucent) drawOne(*d);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glUseProgram(0);
}

void SceneRenderer::draw(Engine& engine, const View& view, int width, int height, const std::vector<UiRect>& covered) {
    // The programs and the shadow map are made when a view is first drawn: a screen of UI alone needs none.
    if (!gl_ && view.valid && width > 0 && height > 0) gl_ = std::make_unique<Gl>(engine.log());
    const Vec3 horizon(0xE8 / 255.0, 0xF1 / 255.0, 0xF5 / 255.0), zenith(0x9C / 255.0, 0xC9 / 255.0, 0xE8 / 255.0);
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    glViewport(0, 0, width, height);
    glClearColor(static_cast<float>(zenith.x), static_cast<float>(zenith.y), static_cast<float>(zenith.z), 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawn_ = moving_ = 0;
    if (!view.valid || width <= 0 || height <= 0) return;
    for (const UiRect& r : covered)
        if (r.x <= 0 && r.y <= 0 && r.x + r.w >= static_cast<float>(width) && r.y + r.h >= static_cast<float>(height))
            return;  // all of it under the UI
    Gl& g = *gl_;

    const Frame f = frameOf(view, width, height, horizon, zenith, static_cast<GLuint>(target));
    g.gather(engine, f, warned_);
    g.coverPass(f, covered);
    g.shadowPass(f);
    g.opaquePass(f);
    g.skyPass(f);
    g.translucentPass(f);

    drawn_ = static_cast<std::size_t>(
        std::count_if(g.drawn.begin(), g.drawn.end(), [](const Drawn& d) { return d.seen; }));
    moving_ = g.countMoving();
}

bool SceneRenderer::warmUp(Log& log) {
    if (warmStep_ < 0) return true;
    if (!gl_) {  // the programs first, their first draws at the calls after
        gl_ = std::make_unique<Gl>(log);
        return false;
    }
    // A small view of an opaque box standing on a layer of the ground, both in the sun's maps, a translucent box
    // and a strip the UI covers: the passes draw them in their own order and states, a pass or two a call.
    Gl& g = *gl_;
    View view;
    view.position = {0, 2, 0};
    view.valid = true;
    constexpr int kSide = 16;
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    const Vec3 sky(0.6, 0.8, 0.9);
    const Frame f = frameOf(view, kSide, kSide, sky, sky, static_cast<GLuint>(target));
    const Vec3 right = f.right, forward = f.forward;
    g.drawn.clear();
    auto add = [&](const Vec3& at, const Vec3& size, float alpha, bool flat) {
        Drawn d{};
        d.shape = box;
        (translation(at) * scaling(size)).toFloats(d.inst.model);
        d.inst.colour[0] = d.inst.colour[1] = d.inst.colour[2] = 0.5f;
        d.inst.colour[3] = alpha;
        d.centre = at;
        d.radius = size.length() / 2;
        d.translucent = alpha < 1;
        d.flat = flat;
        d.shadow = !d.translucent;
        d.seen = true;
        d.casts[0] = d.casts[1] = d.shadow;
        g.drawn.push_back(d);
    };
    const Vec3 ahead = view.position + forward * 12;
    add(ahead, {2, 2, 2}, 1, false);
    add(ahead - Vec3(0, 1.1, 0), {6, 0.1, 6}, 1, true);
    add(ahead + right * 2, {1, 1, 1}, 0.5f, false);
    switch (warmStep_++) {
        case 0:
            g.coverPass(f, {UiRect{0, 0, kSide, 2}});
            g.shadowPass(f);
            break;
        case 1: g.opaquePass(f); break;
        default:
            g.skyPass(f);
            g.translucentPass(f);
            warmStep_ = -1;
    }
    g.drawn.clear();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    return warmStep_ < 0;
}

}  // namespace qv
