#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/Component.h"
#include "scene/Visitor.h"

namespace qv {

// Text label.
class Text : public Component {
    QV_COMPONENT(Text)
public:
    std::string text;
    void visit(FieldVisitor& v) override { v.field("text", text); }
};

class Slider : public Component {
    QV_COMPONENT(Slider)
public:
    float minValue = 0, maxValue = 1;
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
    void visit(FieldVisitor& v) override { v.field("text", text); }
};

// An image; its enabled flag is the component's own.
class Image : public Component {
    QV_COMPONENT(Image)
public:
    std::string sprite;
    void visit(FieldVisitor& v) override { v.field("sprite", sprite); }
};

// A button: a click runs the scene's bindings, then the listeners scripts added, in that order.
class Button : public Component {
    QV_COMPONENT(Button)
public:
    bool interactable = true;
    std::vector<Binding> onClick;
    void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    bool click();  // false when the button cannot be pressed (hidden, disabled or not interactable)
    void visit(FieldVisitor& v) override {
        v.field("interactable", interactable);
        v.field("onClick", onClick);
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
