// UI layout: rectangles in the 1280x720 reference from anchors, positions and sizes.
#pragma once
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Visitor.h"

namespace qv {

class SceneObject;

// Screen rectangle in the 1280x720 reference, y down.
struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

constexpr float kUiReferenceWidth = 1280, kUiReferenceHeight = 720;
constexpr UiRect kUiReferenceScreen{0, 0, kUiReferenceWidth, kUiReferenceHeight};

// Checks an anchor field (see TextCheck).
std::string checkAnchor(const std::string& value, Engine& engine);

// Where a UI object sits on screen, in the 1280x720 reference (scaled to the window). The rectangle is placed in
// its parent's rectangle (the nearest object above with a layout; else the screen): `anchor` names the point of
// the parent it hangs from and the same point of its own rectangle, `position` moves it from there (x right,
// y down). "stretch" fills the parent, inset by `position` on every side. UI draws in scene order, children over
// their parent and later objects over earlier ones, and presses go to what is drawn on top; an image with
// `passThrough` lets presses reach what lies under it.
class Layout : public Component {
    QV_COMPONENT(Layout)
public:
    std::string anchor = "center";  // top-left, top, top-right, left, center, right, bottom-left, bottom,
                                    // bottom-right, stretch
    std::vector<float> position{0, 0};
    std::vector<float> size{100, 100};
    bool passThrough = false;
    void visit(FieldVisitor& v) override {
        v.field("anchor", anchor, checkAnchor);
        v.field("position", position);
        v.field("size", size);
        v.field("passThrough", passThrough);
    }
    // In the reference, parents' layouts included. A window of another shape passes the screen it makes of the
    // reference (one side longer), so that anchors keep to its edges.
    UiRect rect(const UiRect& screen = kUiReferenceScreen) const;
    static bool knownAnchor(const std::string& a);
};

// The rectangle an object's layout gives it, or the whole screen when it has none.
UiRect uiRectOf(const SceneObject& o, const UiRect& screen = kUiReferenceScreen);

}  // namespace qv
