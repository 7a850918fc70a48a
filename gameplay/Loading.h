// Loading the cargo car: the zones that hand control from the truck to the car and back.
#pragma once
#include <vector>

#include "core/Sequence.h"
#include "core/Visitor.h"
#include "gameplay/MissionScript.h"

namespace qv {

class VehicleCamera;
class VehicleController;

// A zone that hands control from the vehicle in `truck` to the vehicle in `car`. Both must carry a drive controller:
// without either one the zone does not fire (an error line says which), since firing would switch the truck off
// and leave the player nothing to drive.
class CargoZone : public MissionScript {
public:
    Ref<SceneObject> truck;
    Ref<SceneObject> car;

protected:
    bool canHandOver();
    bool truckAtRest();  // can hand over, and `truck` is below 1 km/h
    // The truck's speed as the rest test reads it (km/h).
    virtual double restSpeed(const VehicleController& truckController) const;
    void openRampAndStopTruck();  // ramp open, truck left dynamic with its controller off
    void parkTruck();             // the vehicle that gave up control: dynamic, controller off, hidden
    void closeRamp();
    void giveControl();  // `car` drives: controller on, body dynamic
};

// The loading zone: once `truck` has come to rest in it, the ramp opens and, 2 s later, the cargo car takes over
// (the Player branch); in a zone wired the other way round, once the cargo car is at rest on the truck, the dummy
// car is shown and control goes back to the truck (the Car branch). Either branch fires once per scene load.
// ControlChange and newscript differ only in the HUD steps and the rope instruction.
class LoadingZone : public CargoZone {
public:
    Ref<SceneObject> cube_2;
    Ref<SceneObject> cubeoff;
    Ref<SceneObject> instructionforrope;
    Ref<SceneObject> hand;
    Ref<SceneObject> pleasewait;
    Ref<SceneObject> Maincamera;
    Ref<SceneObject> dummy_car;
    std::vector<Ref<SceneObject>> cubes;
    Ref<VehicleCamera> mainCamera;
    Ref<SceneObject> carcontrols;
    Ref<SceneObject> gas;
    Ref<SceneObject> brack;

    void onTriggerStay(SceneObject& other) override;

    Sequence ActiveCarControl();
    Sequence ActiveCarControl1();
    Sequence wait();
    Sequence backbody();
    void rope();

protected:
    struct Variant {
        bool hud;            // hands the HUD pedals and the rope pointer over too
        double ropeSeconds;  // how long the rope instruction stays
    };
    explicit LoadingZone(Variant v) : variant_(v) {}

private:
    void playerBranch();
    void carBranch();
    void showLevelMarker();

    Variant variant_;
    bool once = true;
};

class ControlChange : public LoadingZone {
    QV_COMPONENT(ControlChange)
public:
    ControlChange() : LoadingZone({true, 6}) {}
    void visit(FieldVisitor& v) override;
};

class newscript : public LoadingZone {
    QV_COMPONENT(newscript)
public:
    newscript() : LoadingZone({false, 4}) {}
    void visit(FieldVisitor& v) override;
};

// The simple loading zone: the truck hands over to the car once it has come to rest inside (a truck driven through
// keeps going and keeps its car where it stands): the ramp opens, the truck's controls go off, and 2 s later the car
// has control and the camera follows it. That happens once per play: after it the bay is spent, so the loaded truck
// driving or backing over it again hands nothing to the car on its bed. A cargo car that enters while `truck` is at
// rest gives control back.
class loadcar : public CargoZone {
    QV_COMPONENT(loadcar)
public:
    Ref<SceneObject> cube_1;
    Ref<SceneObject> cube_2;
    Ref<SceneObject> car_Dummy;
    Ref<VehicleCamera> mainCamera;   // follows the car once it has control
    Ref<VehicleCamera> mainCamera1;  // set in the scene; no step uses it

    void visit(FieldVisitor& v) override;
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerStay(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;
    Sequence ActiveCarControl();

private:
    bool handedOver_ = false;  // the truck's branch has fired
    bool entered_ = false;     // the truck is inside and has not handed over since it came in
};

}  // namespace qv
