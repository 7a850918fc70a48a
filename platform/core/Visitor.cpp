// The field visitor: a component's fields and operations for loader, bindings and scripts.
#include "core/Visitor.h"

#include <cstdint>

namespace qv {

// Checks JSON values against what int fields and operations accept, and looks up an operation or a
// component reference by name. The lookups run the component's own visit with a small visitor that
// keeps the first match, so they need no separate table of names.
bool fitsInt(const nlohmann::json& j) {
    // Unsigned values are compared before the signed read below, where 18446744073709551615 would
    // turn into -1 and pass.
    if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX);
    if (!j.is_number_integer()) return false;
    auto x = j.get<std::int64_t>();
    return x >= INT32_MIN && x <= INT32_MAX;
}

bool argumentFits(ActionArgs::Kind kind, const nlohmann::json& arg) {
    switch (kind) {
        case ActionArgs::none: return arg.is_null();
        case ActionArgs::integer: return fitsInt(arg);
        case ActionArgs::text: return arg.is_string();
    }
    return false;
}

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

bool findAction(Component& c, const std::string& name, ActionArgs& out) {
    ActionFinder f(name);
    visitComponent(c, f);
    // out keeps its old value when nothing matches. The moved invoke holds a raw pointer to c and
    // must not be called after c is gone.
    if (f.found) out = std::move(f.result);
    return f.found;
}

Component* componentFieldValue(Component& c, const std::string& field) {
    ComponentFieldFinder f(field);
    visitComponent(c, f);
    // Null means either an empty reference or no such field.
    return f.value;
}

}  // namespace qv
