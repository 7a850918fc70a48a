// Props that keep turning about one of their own axes.
#pragma once
#include "core/Ref.h"
#include "core/Visitor.h"
#include "script/Script.h"

namespace qv {

class SceneObject;

// Props that keep turning about one of their own axes, every frame.

// A guide arrow: 200 degrees per second of game time about its up axis.
class arrowrotation : public Script {
    QV_COMPONENT(arrowrotation)
public:
    void onFrame() override;
};

// A showcase truck: `speed` degrees per second of game time about its down axis (the other way round from an
// arrow for a positive speed).
class truckrotate : public Script {
    QV_COMPONENT(truckrotate)
public:
    int speed = 0;
    void visit(FieldVisitor& v) override { v.field("speed", speed); }
    void onFrame() override;
};

// A wheel: 18 degrees every frame about its right axis, whatever the game speed (the rate follows the frame rate).
class tyre_rotation : public Script {
    QV_COMPONENT(tyre_rotation)
public:
    void onFrame() override;
};

// A fan: 20 degrees per second of game time about its right axis.
class fanrotate : public Script {
    QV_COMPONENT(fanrotate)
public:
    void onFrame() override;
};

// Kept for the scenes that carry it; it turns nothing (wheels turn by tyre_rotation or AutoRotator).
class rotatetyre : public Script {
    QV_COMPONENT(rotatetyre)
public:
    Ref<SceneObject> mycar;
    void visit(FieldVisitor& v) override { v.field("mycar", mycar); }
    void onStart() override {}
};

}  // namespace qv
