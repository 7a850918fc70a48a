// A guide trail: where its chevrons lie along the path.
#include "render/GuideTrail.h"

#include <algorithm>
#include <cmath>

#include "core/SceneObject.h"

namespace qv {

bool GuideTrail::active() const {
    const SceneObject* f = from.get();
    const SceneObject* t = target.get();
    return enabled() && f && t && f->shownInHierarchy() && t->shownInHierarchy();
}

std::vector<GuideTrail::Mark> GuideTrail::marks(double time) const {
    std::vector<Mark> out;
    const SceneObject* way = path.get();
    if (!active() || !way || spacing <= 0.1) return out;
    std::vector<Vec3> pts;
    pts.reserve(way->children().size());
    for (const SceneObject* c : way->children()) pts.push_back(c->position());
    if (pts.size() < 2) return out;

    // The vehicle's point of the path: the nearest on the ground plan, as far along as it comes.
    const Vec3 here = from->position();
    double best = 1e18, s0 = 0, run = 0;
    std::vector<double> at(pts.size(), 0);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vec3 d = pts[i + 1] - pts[i];
        const double len = d.length();
        at[i] = run;
        const Vec3 flat(d.x, 0, d.z);
        const double t = std::clamp((Vec3(here.x - pts[i].x, 0, here.z - pts[i].z)).dot(flat) /
                                        std::max(flat.dot(flat), 1e-9),
                                    0.0, 1.0);
        const Vec3 p = pts[i] + d * t;
        const double off = Vec3(here.x - p.x, 0, here.z - p.z).length();
        if (off < best) {
            best = off;
            s0 = run + len * t;
        }
        run += len;
    }
    at.back() = run;
    const double end = run - stopShort;
    // Chevrons at fixed places along the path that all move on by `flow`, so they drift towards the end.
    const double shift = std::fmod(std::max(0.0, time) * flow, spacing);
    double s = std::floor((s0 + ahead - shift) / spacing) * spacing + shift;
    if (s < s0 + ahead) s += spacing;
    std::size_t seg = 0;
    for (; s <= std::min(end, s0 + ahead + reach); s += spacing) {
        while (seg + 2 < pts.size() && at[seg + 1] < s) ++seg;
        const Vec3 d = pts[seg + 1] - pts[seg];
        const double len = std::max(d.length(), 1e-9);
        const double t = std::clamp((s - at[seg]) / len, 0.0, 1.0);
        out.push_back({pts[seg] + d * t, d * (1 / len)});
    }
    return out;
}

}  // namespace qv
