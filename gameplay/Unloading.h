// Unloading the cargo car: the zones that freeze the truck and let the car off.
#pragma once
#include "core/Sequence.h"
#include "core/Visitor.h"
#include "gameplay/Loading.h"

namespace qv {

// The unloading zone: the truck that enters is frozen and, 1 s later, the real cargo car replaces the dummy on the
// truck and becomes drivable with the cameras on it. Every entry runs it again; nothing releases the truck.
// unloadscript and newunload differ only in the HUD and rope steps.
class UnloadZone : public CargoZone {
public:
    Ref<SceneObject> dummyCar;
    Ref<SceneObject> p1;
    Ref<SceneObject> p2;
    Ref<SceneObject> rope1;
    Ref<SceneObject> rope2;
    Ref<SceneObject> carcontrols;
    Ref<SceneObject> race;
    Ref<SceneObject> followcam;
    Ref<SceneObject> brack;
    Ref<SceneObject> instructionropeunload;
    Ref<SceneObject> pleasewait;
    Ref<SceneObject> Maincamera;
    Ref<VehicleCamera> mainCamera;

    void onTriggerEnter(SceneObject& other) override;
    void change();
    Sequence wait();
    Sequence wait1();

protected:
    explicit UnloadZone(bool hud) : hud_(hud) {}

private:
    bool hud_;
};

class unloadscript : public UnloadZone {
    QV_COMPONENT(unloadscript)
public:
    unloadscript() : UnloadZone(true) {}
    void visit(FieldVisitor& v) override;
};

class newunload : public UnloadZone {
    QV_COMPONENT(newunload)
public:
    newunload() : UnloadZone(false) {}
    void visit(FieldVisitor& v) override;
};

// Swaps the loaded truck that enters for a static truck model and a drivable car, then switches itself off.
class trigger : public MissionScript {
    QV_COMPONENT(trigger)
public:
    Ref<SceneObject> loadcar;
    Ref<SceneObject> Truck1;
    Ref<SceneObject> dummycar;
    Ref<SceneObject> dummytruck;
    Ref<SceneObject> followcam;

    void visit(FieldVisitor& v) override;
    void onTriggerEnter(SceneObject& other) override;
    void change();
};

// On a vehicle: meeting a trigger tagged "carmove" holds the vehicle still for 5 s while a model car drives off
// along its path (the trigger's own "DriveOff" path if it has one: the car then leaves the vehicle, and `mycar` will
// show at that path's end); 15 s later `car` is gone and `mycar` is shown.
class movecarscript : public MissionScript {
    QV_COMPONENT(movecarscript)
public:
    Ref<SceneObject> Model_Carmove;
    Ref<SceneObject> car;
    Ref<SceneObject> mycar;

    void visit(FieldVisitor& v) override;
    void onTriggerEnter(SceneObject& other) override;
    void kinematicfalse();
    void mycartrue();

private:
    void setOwnKinematic(bool on);
};

// Shows `Arrow` when the truck enters: the guide arrow towards the unloading place.
class unloadArrowon : public MissionScript {
    QV_COMPONENT(unloadArrowon)
public:
    Ref<SceneObject> Arrow;

    void visit(FieldVisitor& v) override { v.field("Arrow", Arrow); }
    void onTriggerEnter(SceneObject& other) override;
};

}  // namespace qv
