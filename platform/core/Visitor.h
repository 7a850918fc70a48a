// The field visitor: a component's fields and operations for loader, bindings and scripts.
#pragma once
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"  // complete: the component-field templates test std::is_base_of on Ref<SceneObject> too

namespace qv {

class Engine;
class Material;
class Texture;
class AudioClip;

// Checks a text field that takes only certain values (a colour, a shape): "" when it takes `value`, else what it
// takes, for the message ("a colour (#RRGGBB or #RRGGBBAA)"). The component declaring the field knows the values.
using TextCheck = std::string (*)(const std::string& value, Engine& engine);

// A button's call of a public operation, as a scene file binds it.
struct Binding {
    std::string target;          // "Path/To/Object#Type" or "Path/To/Object"
    std::string action;          // the operation's name
    nlohmann::json arg;          // null, an int or a text
    std::function<void()> call;  // resolved when the scene loads
};

// A component-typed field seen through the visitor.
struct ComponentSlot {
    const char* typeName;                 // the wanted type, for messages
    std::function<bool(Component*)> set;  // false when the component is not of the wanted type
    std::function<Component*()> get;
    std::function<void(const char*)> name = {};  // gives the reference its field's name
};

struct AssetSlot {
    enum Kind { material, texture, clip } kind;
    std::function<void(void*)> set;
    std::function<const void*()> get;
};

struct ActionArgs {
    enum Kind { none, integer, text } kind = none;
    std::function<void(const nlohmann::json&)> invoke;  // the argument's JSON (null for none)
};

// Marks a reference field on its declaration: a required one must be set by the scene, which is refused at load
// otherwise; an optional one may stay empty (the script copes or does without it).
enum class Need { optional, required };

// Whether a JSON value is a whole number that fits an int (32 bits): what int fields, int lists and int
// arguments accept.
bool fitsInt(const nlohmann::json& j);
// Whether `arg` is what an operation of this kind takes: null, an int or a text.
bool argumentFits(ActionArgs::Kind kind, const nlohmann::json& arg);

// Each component declares its fields and public operations once through this visitor. The scene loader, the
// play scripts and button bindings all read components through it.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void field(const char* name, int& v) = 0;
    virtual void field(const char* name, float& v) = 0;
    virtual void field(const char* name, double& v) = 0;
    virtual void field(const char* name, bool& v) = 0;
    virtual void field(const char* name, std::string& v) = 0;
    virtual void field(const char* name, std::vector<int>& v) = 0;
    virtual void field(const char* name, std::vector<float>& v) = 0;
    virtual void field(const char* name, std::vector<std::string>& v) = 0;
    virtual void field(const char* name, Ref<SceneObject>& v) = 0;
    virtual void field(const char* name, std::vector<Ref<SceneObject>>& v) = 0;
    virtual void field(const char* name, std::vector<Binding>& v) = 0;
    virtual void componentField(const char* name, ComponentSlot slot) = 0;
    virtual void componentListField(const char* name, const char* typeName, std::function<void(std::size_t)> resize,
                                    std::function<ComponentSlot(std::size_t)> at,
                                    std::function<std::size_t()> size) = 0;
    virtual void assetField(const char* name, AssetSlot slot) = 0;
    virtual void onAction(const char* name, ActionArgs action) {
        (void)name;
        (void)action;
    }
    // Called right after a reference declared Need::required has been visited, with whether it is set.
    virtual void requiredReference(const char* name, bool set) {
        (void)name;
        (void)set;
    }
    // Called right after a text field declared with a check has been visited, with its value.
    virtual void checkedText(const char* name, const std::string& value, TextCheck check) {
        (void)name;
        (void)value;
        (void)check;
    }

    template <class T>
        requires std::is_base_of_v<Component, T>
    void field(const char* name, Ref<T>& r) { componentField(name, slotFor(r)); }
    template <class T>
        requires std::is_base_of_v<Component, T>
    void field(const char* name, std::vector<Ref<T>>& list) {
        componentListField(
            name, T::kTypeName, [&list](std::size_t n) { list.resize(n); },
            [&list](std::size_t i) { return slotFor(list[i]); }, [&list] { return list.size(); });
    }
    template <class T>
        requires std::is_base_of_v<Component, T>
    void field(const char* name, Ref<T>& r, Need need) {
        field(name, r);
        if (need == Need::required) requiredReference(name, r.get() != nullptr);
    }
    void field(const char* name, Ref<SceneObject>& r, Need need) {
        field(name, r);
        if (need == Need::required) requiredReference(name, r.get() != nullptr);
    }
    // A text field that takes only the values `check` accepts: the loader refuses any other.
    void field(const char* name, std::string& v, TextCheck check) {
        field(name, v);
        checkedText(name, v, check);
    }
    // A list of texts, each one of the values `check` accepts.
    void field(const char* name, std::vector<std::string>& v, TextCheck check) {
        field(name, v);
        for (const std::string& s : v) checkedText(name, s, check);
    }
    void field(const char* name, Material*& m) { assetField(name, assetSlot(AssetSlot::material, m)); }
    void field(const char* name, Texture*& t) { assetField(name, assetSlot(AssetSlot::texture, t)); }
    void field(const char* name, AudioClip*& c) { assetField(name, assetSlot(AssetSlot::clip, c)); }

    // Public operations bound to buttons and play-script calls: no argument, an int or a text.
    template <class T>
    void action(const char* name, void (T::*fn)()) {
        T* self = current<T>();
        onAction(name, {ActionArgs::none, [self, fn](const nlohmann::json&) { (self->*fn)(); }});
    }
    template <class T>
    void action(const char* name, void (T::*fn)(int)) {
        T* self = current<T>();
        onAction(name, {ActionArgs::integer, [self, fn](const nlohmann::json& a) { (self->*fn)(a.get<int>()); }});
    }
    template <class T>
    void action(const char* name, void (T::*fn)(std::string)) {
        T* self = current<T>();
        onAction(name, {ActionArgs::text, [self, fn](const nlohmann::json& a) { (self->*fn)(a.get<std::string>()); }});
    }

    // The component being visited; set by visitComponent.
    Component* visiting = nullptr;

private:
    template <class T>
    T* current() const {
        return static_cast<T*>(visiting);
    }
    template <class T>
    static ComponentSlot slotFor(Ref<T>& r) {
        return {T::kTypeName,
                [&r](Component* c) {
                    if (!c) {
                        r.reset();
                        return true;
                    }
                    auto* t = dynamic_cast<T*>(c);
                    if (!t) return false;
                    r.reset(t);
                    return true;
                },
                [&r]() -> Component* { return r.get(); }, [&r](const char* n) { r.setField(n); }};
    }
    template <class A>
    static AssetSlot assetSlot(AssetSlot::Kind k, A*& p) {
        return {k, [&p](void* v) { p = static_cast<A*>(v); }, [&p]() -> const void* { return p; }};
    }
};

// A visitor that ignores everything: derive and override what you need.
class NullVisitor : public FieldVisitor {
public:
    void field(const char*, int&) override {}
    void field(const char*, float&) override {}
    void field(const char*, double&) override {}
    void field(const char*, bool&) override {}
    void field(const char*, std::string&) override {}
    void field(const char*, std::vector<int>&) override {}
    void field(const char*, std::vector<float>&) override {}
    void field(const char*, std::vector<std::string>&) override {}
    void field(const char*, Ref<SceneObject>&) override {}
    void field(const char*, std::vector<Ref<SceneObject>>&) override {}
    void field(const char*, std::vector<Binding>&) override {}
    void componentField(const char*, ComponentSlot) override {}
    void componentListField(const char*, const char*, std::function<void(std::size_t)>,
                            std::function<ComponentSlot(std::size_t)>, std::function<std::size_t()>) override {}
    void assetField(const char*, AssetSlot) override {}
    using FieldVisitor::field;
};

inline void visitComponent(Component& c, FieldVisitor& v) {
    v.visiting = &c;
    c.visit(v);
    v.visiting = nullptr;
}

// Finds a public operation of a component by name.
bool findAction(Component& c, const std::string& name, ActionArgs& out);
// Finds a component-typed field by name and answers its current target.
Component* componentFieldValue(Component& c, const std::string& field);

}  // namespace qv
