// Cameras.
#pragma once
#include "core/Component.h"
#include "core/Visitor.h"

namespace qv {

// A camera; only its enabled flag matters to the game's scripts.
class Camera : public Component {
    QV_COMPONENT(Camera)
public:
    float fieldOfView = 60;
    void visit(FieldVisitor& v) override { v.field("fieldOfView", fieldOfView); }
};

}  // namespace qv
