#pragma once
#include <string>

#include "core/Component.h"
#include "scene/Visitor.h"

namespace qv {

class Material;

// What an object looks like: a shape drawn with a material. Materials are shared assets, so every object drawn
// with one changes when its main texture does.
class Renderer : public Component {
    QV_COMPONENT(Renderer)
public:
    std::string shape = "box";  // "box", "truck", "car", "plane"...
    Material* material = nullptr;
    void visit(FieldVisitor& v) override {
        v.field("shape", shape);
        v.field("material", material);
    }
};

}  // namespace qv
