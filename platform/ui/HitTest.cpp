// Where a press on the UI lands: the object drawn on top at that point.
#include "ui/HitTest.h"

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "ui/Layout.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"

namespace qv {

namespace {

bool takesPresses(const SceneObject& o, const Layout& layout) {
    if (o.get<Button>() || o.get<InputField>() || o.get<Panel>()) return true;
    const Image* image = o.get<Image>();
    return image && image->enabled() && !layout.passThrough;
}

}  // namespace

bool uiDrawn(const SceneObject& o) {
    const Image* image = o.get<Image>();
    if (!image || (image->sprite != "wheel" && image->sprite != "left" && image->sprite != "right")) return true;
    bool wheel = VehicleInput::of(o.engine()).steeringControl() == SteeringControl::wheel;
    return (image->sprite == "wheel") == wheel;
}

SceneObject* uiObjectAt(const Engine& engine, float x, float y, const UiRect& screen) {
    // In drawing order: the last object hit is the one drawn on top.
    SceneObject* top = nullptr;
    eachInTrees(engine.roots(), [&](SceneObject& o) {
        if (!o.shown() || !uiDrawn(o)) return Walk::skip;
        const Layout* layout = o.get<Layout>();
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

}  // namespace qv
