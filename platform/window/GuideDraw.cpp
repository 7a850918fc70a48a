// Guide trails in the window: chevron boxes for the renderer, the edge pointer for the UI layer.
#include "window/GuideDraw.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "window/SceneRenderer.h"
#include "window/UiDraw.h"

namespace qv {

using gfx::Mat4;

const std::vector<Ref<GuideTrail>>& GuideTrails::of(Engine& engine) {
    bool gone = false;
    for (auto& t : trails_) gone = gone || !t.get();
    if (!looked_ || gone || scene_ != engine.activeSceneName()) {
        looked_ = true;
        scene_ = engine.activeSceneName();
        trails_.clear();
        engine.forEachObject([&](SceneObject& o) {
            if (auto* t = o.get<GuideTrail>()) trails_.emplace_back(t);
        });
    }
    return trails_;
}

namespace {

// A unit box turned to the axes `right`, `up`, `forward`, scaled to `size` along them, centred on `at`.
Mat4 boxAlong(const Vec3& at, const Vec3& right, const Vec3& up, const Vec3& forward, const Vec3& size) {
    Mat4 m;
    const Vec3 axes[3] = {right * size.x, up * size.y, forward * size.z};
    for (int c = 0; c < 3; ++c) {
        m.at(0, c) = axes[c].x;
        m.at(1, c) = axes[c].y;
        m.at(2, c) = axes[c].z;
    }
    m.at(0, 3) = at.x;
    m.at(1, 3) = at.y;
    m.at(2, 3) = at.z;
    return m;
}

constexpr double kLift = 0.09;  // above the road's markings and crossings (their tops are 5-6 cm up)

}  // namespace

void eachGuideChevronBox(
    Engine& engine, GuideTrails& trails,
    const std::function<void(const Mat4& model, const Colour& colour, const SceneObject& owner)>& box) {
    for (const Ref<GuideTrail>& ref : trails.of(engine)) {
        const GuideTrail* t = ref.get();
        if (!t) continue;
        Colour col;
        parseColour(t->colour, col);
        const double half = t->width / 2, depth = t->width * 0.45, bar = std::max(0.1, t->width * 0.17);
        for (const GuideTrail::Mark& m : t->marks(engine.clock().time())) {
            // A "^" lying on the road: two bars from behind either side to the tip ahead.
            const Vec3 f = m.forward;
            Vec3 r = Vec3::up().cross(f);
            if (r.length() < 1e-6) continue;
            r = r.normalized();
            const Vec3 u = f.cross(r).normalized() * (f.cross(r).y < 0 ? -1.0 : 1.0);
            const Vec3 tip = m.at + u * kLift + f * (depth / 2);
            for (double side : {-1.0, 1.0}) {
                const Vec3 tail = m.at + u * kLift + r * (side * half) - f * (depth / 2);
                const Vec3 along = (tip - tail).normalized();
                const Vec3 across = u.cross(along).normalized();
                box(boxAlong((tip + tail) * 0.5, across, u, along, Vec3(bar, 0.03, (tip - tail).length() + bar * 0.9)),
                    col, t->object());
            }
        }
    }
}

void drawGuidePointers(Engine& engine, GuideTrails& trails, const View& view, ImDrawList& dl, ImFont* font, float width,
                       float height, float scale) {
    if (!view.valid || width <= 0 || height <= 0) return;
    for (const Ref<GuideTrail>& ref : trails.of(engine)) {
        const GuideTrail* t = ref.get();
        if (!t || !t->pointer || !t->active()) continue;
        const Vec3 aim = t->target->position();
        // In the eye's frame: x to the right, y up, z ahead.
        const Vec3 e = view.rotation.inverse().rotate(aim - view.position);
        const double tanY = std::tan(deg2rad(view.fieldOfView) / 2), tanX = tanY * width / height;
        double sx = e.x / tanX, sy = e.y / tanY;
        if (e.z > 0 && std::abs(sx) < 0.95 * e.z && std::abs(sy) < 0.95 * e.z) continue;   // in the picture
        if (e.z <= 0 && std::hypot(sx, sy) < 1e-3 * std::max(1.0, -e.z)) sx = 0, sy = -1;  // straight behind
        // The way to it on the screen (y down), from the middle to the edge of the area left clear of the HUD.
        const double n = std::hypot(sx, sy);
        const float dx = static_cast<float>(sx / n), dy = static_cast<float>(-sy / n);
        const float hw = 0.40f * width, hh = 0.25f * height;
        const float k = std::min(std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f,
                                 std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f);
        const ImVec2 c(width / 2 + dx * k, height / 2 + dy * k);
        const float r = 30 * scale;
        const ImU32 accent = ui::parse(t->colour, ui::colour::kAccent);
        const ImVec2 tip(c.x + dx * (r + 24 * scale), c.y + dy * (r + 24 * scale));
        const ImVec2 base(c.x + dx * (r - 6 * scale), c.y + dy * (r - 6 * scale));
        const ImVec2 side(-dy * 20 * scale, dx * 20 * scale);
        dl.AddTriangleFilled(tip, ImVec2(base.x + side.x, base.y + side.y), ImVec2(base.x - side.x, base.y - side.y),
                             accent);
        dl.AddCircleFilled(c, r + 3 * scale, ui::colour::kPanelSolid, 32);
        dl.AddCircleFilled(c, r, accent, 32);
        if (font && t->from.get()) {
            const Vec3 d = aim - t->from->position();
            const long metres = std::lround(std::hypot(d.x, d.z));
            const std::string text = std::to_string(metres) + " m";
            const float px = 19 * scale;
            ui::drawText(dl, font, px, ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), text,
                         ui::colour::kTextOnAccent, ui::Align::center);
        }
    }
}

}  // namespace qv
