// Where a press on the UI lands: the object drawn on top at that point.
#include "ui/HitTest.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "ui/Controls.h"
#include "ui/Layout.h"
#include "ui/Widgets.h"

namespace qv {

namespace {

// Turns points, buttons and key names into clicks. Points and buttons share one walk of the scene
// trees, which keeps the last object whose rectangle holds the point; a button's own press aims at
// its centre and goes through only if that walk answers the same object. Keys ignore geometry and
// try the bound buttons from last drawn to first. Whether a button can be pressed is left to
// Button::click, which refuses inactive and non-interactable ones.
bool takesPresses(const SceneObject& o, const Layout& layout) {
    // passThrough counts only for images: a button, input field or panel takes the press even when
    // its layout sets it.
    if (o.get<Button>() || o.get<InputField>() || o.get<Panel>()) return true;
    const Image* image = o.get<Image>();
    return image && image->enabled() && !layout.passThrough;
}

bool sameKey(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool uiDrawn(const SceneObject& o) {
    const HeldControl* control = o.get<HeldControl>();
    return !control || control->steering.empty() || control->shownWith(SteeringChoice::of(o.engine()).current());
}

SceneObject* uiObjectAt(const Engine& engine, float x, float y, const UiRect& screen) {
    // In drawing order: the last object hit is the one drawn on top.
    SceneObject* top = nullptr;
    eachInTrees(engine.roots(), [&](SceneObject& o) {
        // Skipping leaves out the whole subtree, so children of a hidden object cannot be hit
        // either.
        if (!o.shown() || !uiDrawn(o)) return Walk::skip;
        const Layout* layout = o.get<Layout>();
        // Children are walked whether or not this hits, so a child reaching outside its parent's
        // rectangle still takes presses there.
        if (layout && takesPresses(o, *layout) && layout->rect(screen).contains(x, y)) top = &o;
        return Walk::into;
    });
    return top;
}

SceneObject* pressAt(Engine& engine, float x, float y) {
    SceneObject* top = uiObjectAt(engine, x, y);
    if (top)
        if (Button* b = top->get<Button>()) b->click();
    return top;
}

PressResult pressButton(Button& button) {
    SceneObject& self = button.object();
    const Layout* layout = self.get<Layout>();
    // An inactive button would be skipped by the walk and look covered; going straight to click()
    // answers refused instead.
    if (!layout || !button.isActive() || !button.interactable)
        return button.click() ? PressResult::pressed : PressResult::refused;
    UiRect r = layout->rect();
    SceneObject* top = uiObjectAt(engineOf(button), r.x + r.w / 2, r.y + r.h / 2);
    if (top != &self) {
        button.engine().log().engine(
            "press on '" + self.path() + "' " +
            (top ? "blocked by '" + top->path() + "'" : std::string("missed: it has no area")));
        return PressResult::covered;
    }
    return button.click() ? PressResult::pressed : PressResult::refused;
}

bool pressKey(Engine& engine, const std::string& key) {
    if (key.empty()) return false;
    // Refs, not raw pointers: a click may run handlers that destroy other buttons in the list, so
    // each is looked up again before use.
    std::vector<Ref<Button>> bound;  // in drawing order
    eachInTrees(engine.roots(), [&](SceneObject& o) {
        for (auto& c : o.components())
            if (auto* b = dynamic_cast<Button*>(c.get()); b && sameKey(b->key, key)) bound.emplace_back(b);
        return Walk::into;
    });
    for (auto it = bound.rbegin(); it != bound.rend(); ++it)
        if (Button* b = it->get(); b && b->click()) return true;
    for (auto it = bound.rbegin(); it != bound.rend(); ++it) {
        Button* b = it->get();
        // Only the topmost inactive button with an opener is tried; its second click still fails
        // if the opener did not bring it up.
        if (!b || b->isActive() || !b->opener) continue;
        b->opener->click();
        return b->click();
    }
    return false;
}

}  // namespace qv
