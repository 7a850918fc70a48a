// UI layout: rectangles in the 1280x720 reference from anchors, positions and sizes.
#include "ui/Layout.h"

#include <array>

#include "core/SceneObject.h"

namespace qv {

namespace {

// Works out rectangles on demand: each layout asks the nearest layout above it for its rectangle,
// up to the screen the caller passed. Nothing is cached, so a changed field shows in the next
// call. The field check and the placement read the same anchor table, with "stretch" handled apart
// because it has no single point.
struct AnchorPoint {
    const char* name;
    float fx, fy;  // fraction of the width and height
};
constexpr std::array<AnchorPoint, 9> kAnchors{{{"top-left", 0, 0},
                                               {"top", 0.5f, 0},
                                               {"top-right", 1, 0},
                                               {"left", 0, 0.5f},
                                               {"center", 0.5f, 0.5f},
                                               {"right", 1, 0.5f},
                                               {"bottom-left", 0, 1},
                                               {"bottom", 0.5f, 1},
                                               {"bottom-right", 1, 1}}};

// Lets a list be shorter than two numbers: a size of {200} gives 200 by 100.
float at(const std::vector<float>& v, std::size_t i, float fallback) { return i < v.size() ? v[i] : fallback; }

const Layout* nearestLayoutAbove(const SceneObject& o) {
    for (const SceneObject* p = o.parent(); p; p = p->parent())
        if (auto* l = p->get<Layout>()) return l;
    return nullptr;
}

}  // namespace

bool Layout::knownAnchor(const std::string& a) {
    if (a == "stretch") return true;
    for (const auto& k : kAnchors)
        if (a == k.name) return true;
    return false;
}

// An empty answer means the value is accepted; otherwise the text names what was expected.
std::string checkAnchor(const std::string& value, Engine&) {
    if (Layout::knownAnchor(value)) return "";
    std::string names;
    for (const auto& k : kAnchors) names += std::string(k.name) + ", ";
    return "an anchor (" + names + "stretch)";
}

UiRect Layout::rect(const UiRect& screen) const {
    const Layout* up = nearestLayoutAbove(object());
    UiRect parent = up ? up->rect(screen) : screen;
    float px = at(position, 0, 0), py = at(position, 1, 0);
    // Size is ignored here: position {10, 20} in a 1280x720 parent gives x 10, y 20, 1260 wide and
    // 680 high.
    if (anchor == "stretch") return {parent.x + px, parent.y + py, parent.w - 2 * px, parent.h - 2 * py};
    // An anchor not in the table keeps these values and is placed as "center".
    float fx = 0.5f, fy = 0.5f;
    for (const auto& k : kAnchors)
        if (anchor == k.name) fx = k.fx, fy = k.fy;
    float w = at(size, 0, 100), h = at(size, 1, 100);
    // The same fraction applies to parent and self: "bottom-right" at {-10, -10}, 200 by 50 in
    // 1280x720, lands at x 1280 - 200 - 10 = 1070, y 660.
    return {parent.x + parent.w * fx - w * fx + px, parent.y + parent.h * fy - h * fy + py, w, h};
}

UiRect uiRectOf(const SceneObject& o, const UiRect& screen) {
    if (auto* l = o.get<Layout>()) return l->rect(screen);
    if (auto* l = nearestLayoutAbove(o)) return l->rect(screen);
    return screen;
}

}  // namespace qv
