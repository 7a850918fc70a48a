// A component's fields read through its field visitor, as a scene file writes them: what the inspector shows and
// edits, with no code per field.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Visitor.h"

namespace qv {

class Component;
class SceneObject;

struct FieldView {
    enum Kind {
        integer,
        number,
        boolean,
        text,
        integers,
        numbers,
        texts,
        object,
        objects,
        bindings,
        component,
        components,
        asset
    };
    std::string name;
    Kind kind = text;
    nlohmann::ordered_json value;  // as a component entry writes it
    TextCheck check = nullptr;     // a text that takes only certain values (a colour, a shape)
    std::string wants;             // the component type a component reference takes; the asset kind
    bool required = false;         // a reference that must be set
};

// Every field `c` declares, in its visitor's order. References are written as the file holding `fileRoot` writes
// them: below it by the path from it, elsewhere by scene path.
std::vector<FieldView> readFields(Component& c, const SceneObject* fileRoot);

// How the file holding `fileRoot` names `target` (null: an empty reference).
nlohmann::ordered_json referenceTo(const SceneObject* target, const SceneObject* fileRoot);

// A float as the shortest decimal that reads back as the same float (0.35f is 0.35, not 0.3499999940395355).
double shortestOf(float f);

}  // namespace qv
