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
#include "window/Matrices.h"
#include "window/Meshes.h"
#include "window/Shaders.h"

namespace qv {

using namespace gfx;

namespace {

// ---- the light and the look ----

const Vec3 kToSun = Vec3(0.45, 0.82, -0.36).normalized();  // high and to the side
constexpr double kFar = 900, kShadowHalf = 45, kShadowDepth = 300;
constexpr int kShadowSize = 2048;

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
        scene = program(kDesktopGlsl, kSceneVs, kSceneFs, log);
        depth = program(kDesktopGlsl, kDepthVs, kDepthFs, log);
        sky = program(kDesktopGlsl, kSkyVs, kSkyFs, log);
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
        glDrawBuffer(GL_NONE);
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
    const Mat4 viewProj = perspective(view.fieldOfView, double(width) / height, 0.1, kFar) *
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
                while (shape < shapeCount && m->shape != kShapeNames[shape]) ++shape;
                if (m->shape == "terrain") {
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
