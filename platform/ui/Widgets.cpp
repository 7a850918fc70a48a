// UI widgets: text, image, button, slider, input field, panel.
#include "ui/Widgets.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "scene/Assets.h"
#include "ui/Icons.h"

namespace qv {

std::string checkAlign(const std::string& value, Engine&) {
    for (const char* a : kTextAligns)
        if (value == a) return "";
    return "an alignment (left, center, right)";
}

std::string checkSprite(const std::string& value, Engine& engine) {
    return value.empty() || isIconName(value) || Assets::of(engine).texture(value) ? "" : "a texture or a drawn icon";
}

std::string checkIcon(const std::string& value, Engine&) {
    return value.empty() || isIconName(value) ? "" : "a drawn icon";
}

void Slider::setValue(float v) { value_ = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue)); }

void Slider::visit(FieldVisitor& v) {
    v.field("minValue", minValue);
    v.field("maxValue", maxValue);
    v.field("colour", colour, checkColour);
    float val = value_;
    v.field("value", val);
    setValue(val);
}

namespace {

// A replay finds the object by its path: a recording says so when that path leads to another object first.
void noteOn(SceneObject& o, InputEvent::What what) {
    Engine& e = o.engine();
    if (!e.recordingInput()) return;
    InputEvent input{std::move(what)};
    if (e.find(o.path()) != &o)
        input.warning = "'" + o.path() + "' finds another object first: a replay may act on that one";
    e.noteInput(input);
}

}  // namespace

bool Button::click() {
    if (!isActive() || !interactable) return false;
    noteOn(object(), InputEvent::Click{object().path()});
    // Copies: a handler may load a scene or change the listeners.
    auto bindings = onClick;
    auto listeners = listeners_;
    for (auto& b : bindings)
        if (b.call) b.call();
    for (auto& l : listeners) asHook("click", l);
    return true;
}

bool typeText(Component* target, const std::string& text) {
    if (auto* input = dynamic_cast<InputField*>(target)) input->text = text;
    else if (auto* label = dynamic_cast<Text*>(target)) label->text = text;
    else return false;
    noteOn(target->object(), InputEvent::Type{target->object().path() + "#" + target->typeName(), text});
    return true;
}

void Panel::Show() { object().setShown(true); }
void Panel::Hide() { object().setShown(false); }

}  // namespace qv
