// The HUD's status line: the vehicle in control with its speed, and the step of the job under way.
#include "menus/HudStatus.h"

#include <cmath>
#include <string>

#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "vehicles/Vehicles.h"

namespace qv {

void HudStatus::visit(FieldVisitor& v) {
    v.field("label", label);
    v.field("icon", icon);
    v.field("speed", speed);
    v.field("steps", steps);
    v.field("hint", hint);
    v.field("hints", hints);
    v.field("boarding", boarding);
    v.field("carried", carried);
    v.field("current", current);
    v.field("done", done);
    v.field("coming", coming);
}

// The first vehicle driving in scene order: the one the player's input reaches.
const VehicleController* HudStatus::inControl() const { return vehicles().inControl(); }

void HudStatus::onFrame() {
    const VehicleController* v = inControl();
    const bool car = v && v->object().compareTag("Car");
    if (Text* t = label.get()) t->text = car ? "Car" : "Truck";
    if (Image* i = icon.get()) i->sprite = car ? "car" : "truck";
    if (Text* t = speed.get()) {
        // Written afresh only when the figure changes (or something else wrote the text).
        const int kmh = v ? static_cast<int>(std::lround(v->speed())) : 0;
        if (kmh != shownKmh_ || t->text != shownSpeed_) {
            t->text = std::to_string(kmh) + " km/h";
            shownKmh_ = kmh;
            shownSpeed_ = t->text;
        }
    }

    const bool loaded = carried.get() && carried->shownInHierarchy();
    if (step_ == 0 && loaded) step_ = 1;
    if (step_ == 1 && !loaded) step_ = 2;
    // Once the car drives at the bay, the bay is behind the player: what is left of loading is the ramp.
    if (Text* t = hint.get(); t && step_ == 0 && car && !boarding.empty()) t->text = boarding;
    else if (t && step_ < static_cast<int>(hints.size())) t->text = hints[step_];
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (Text* t = steps[i].get()) {
            const int k = static_cast<int>(i);
            t->colour = k < step_ ? done : k == step_ ? current : coming;
            t->bold = k == step_;
        }
}

}  // namespace qv
