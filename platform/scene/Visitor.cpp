/*
 * Looks up one action or one component field of a component by its serialized name. Each lookup
 * runs visitComponent with a small finder that ignores everything but its own kind of entry and
 * keeps the first match, and the free functions then hand that result out.
 */
#include "scene/Visitor.h"

namespace qv {

namespace {

class ActionFinder : public NullVisitor {
public:
    explicit ActionFinder(const std::string& n) : name(n) {}
    void onAction(const char* n, ActionArgs a) override {
        if (!found && name == n) {
            found = true;
            result = std::move(a);
        }
    }
    // Held by reference, so the finder must not outlive the string it was made from.
    const std::string& name;
    bool found = false;
    ActionArgs result;
};

class ComponentFieldFinder : public NullVisitor {
public:
    explicit ComponentFieldFinder(const std::string& n) : name(n) {}
    void componentField(const char* n, ComponentSlot slot) override {
        if (!found && name == n) {
            found = true;
            value = slot.get();
        }
    }
    using NullVisitor::field;
    const std::string& name;
    bool found = false;
    Component* value = nullptr;
};

}  // namespace

// On false, out keeps what it held before.
bool findAction(Component& c, const std::string& name, ActionArgs& out) {
    ActionFinder f(name);
    visitComponent(c, f);
    if (f.found) out = std::move(f.result);
    return f.found;
}

// Null means either that no such field was visited or that the field's slot is empty.
Component* componentFieldValue(Component& c, const std::string& field) {
    ComponentFieldFinder f(field);
    visitComponent(c, f);
    return f.value;
}

}  // namespace qv
