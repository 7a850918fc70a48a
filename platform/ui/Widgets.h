// UI widgets: text, image, button, slider, input field, panel.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Visitor.h"
#include "render/Model.h"

namespace qv {

// How a text's lines sit in its rectangle.
inline constexpr std::array<const char*, 3> kTextAligns{"left", "center", "right"};

// Checks for look fields (see TextCheck): a text's alignment; an image's sprite, a texture named in the assets or a
// drawn icon (or nothing); a button's icon, a drawn icon (or nothing).
std::string checkAlign(const std::string& value, Engine& engine);
std::string checkSprite(const std::string& value, Engine& engine);
std::string checkIcon(const std::string& value, Engine& engine);

// Text label, drawn in its layout's rectangle.
class Text : public Component {
    QV_COMPONENT(Text)
public:
    std::string text;
    float fontSize = 28;  // px in the 1280x720 reference
    std::string colour = "#F4F4F0";
    std::string align = "center";  // one of kTextAligns
    bool bold = false;
    void visit(FieldVisitor& v) override {
        v.field("text", text);
        v.field("fontSize", fontSize);
        v.field("colour", colour, checkColour);
        v.field("align", align, checkAlign);
        v.field("bold", bold);
    }
};

// A bar filled from the left in proportion to its value.
class Slider : public Component {
    QV_COMPONENT(Slider)
public:
    float minValue = 0, maxValue = 1;
    std::string colour = "#FF8C1A";  // the filled part
    float value() const { return value_; }
    void setValue(float v);  // kept within [minValue, maxValue]
    void visit(FieldVisitor& v) override;

private:
    float value_ = 0;
};

class InputField : public Component {
    QV_COMPONENT(InputField)
public:
    std::string text;
    std::string placeholder;  // shown greyed while the text is empty
    float fontSize = 28;
    void visit(FieldVisitor& v) override {
        v.field("text", text);
        v.field("placeholder", placeholder);
        v.field("fontSize", fontSize);
    }
};

// Text typed by the player into an input field (or a play script's text for a label): sets it, as a recorded
// input. Answers false when `target` is neither an InputField nor a Text.
bool typeText(Component* target, const std::string& text);

// An image: a texture (by asset name), one of the window's drawn icons (by name) or a flat colour, with rounded
// corners for panels and an optional vertical gradient for backdrops. Its enabled flag is the component's own.
class Image : public Component {
    QV_COMPONENT(Image)
public:
    std::string sprite;
    std::string colour = "#FFFFFF";  // "#RRGGBBAA" for translucency; tints a texture or an icon
    float cornerRadius = 0;
    std::string gradient;  // when set, the colour at the bottom edge, fading from `colour` at the top
    void visit(FieldVisitor& v) override {
        v.field("sprite", sprite, checkSprite);
        v.field("colour", colour, checkColour);
        v.field("cornerRadius", cornerRadius);
        v.field("gradient", gradient, checkColourOrNone);
    }
};

// A button: a click runs the scene's bindings, then the listeners scripts added, in that order.
class Button : public Component {
    QV_COMPONENT(Button)
public:
    bool interactable = true;
    std::string label;    // drawn centred; a button may instead show a child Text or image
    std::string icon;     // a drawn icon, alone or left of the label
    bool accent = false;  // the panel's main action, in the accent colour
    std::string colour;   // the face, when neither the accent nor the plain face fits
    float fontSize = 32;
    std::vector<Binding> onClick;
    // The keyboard key that presses it in a window (an SDL key name: "Escape", "H"; see pressKey in ui/HitTest.h),
    // and the button a key pressed while this one is hidden presses first, to bring it up.
    std::string key;
    Ref<Button> opener;
    void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    bool click();  // false when the button cannot be pressed (hidden, disabled or not interactable)
    void visit(FieldVisitor& v) override {
        v.field("interactable", interactable);
        v.field("label", label);
        v.field("icon", icon, checkIcon);
        v.field("accent", accent);
        v.field("colour", colour, checkColourOrNone);
        v.field("fontSize", fontSize);
        v.field("onClick", onClick);
        v.field("key", key);
        v.field("opener", opener);
    }

private:
    std::vector<std::function<void()>> listeners_;
};

// A panel that buttons show and hide directly, for panels no script drives (a notice's OK, a shop's close).
class Panel : public Component {
    QV_COMPONENT(Panel)
public:
    void Show();
    void Hide();
    void visit(FieldVisitor& v) override {
        v.action("Show", &Panel::Show);
        v.action("Hide", &Panel::Hide);
    }
};

}  // namespace qv
