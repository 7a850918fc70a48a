// Loading the cargo car: the zones that hand control from the truck to the car and back.
#include "gameplay/Loading.h"

#include "core/ScriptEngine.h"
#include "props/Props.h"
#include "vehicles/Vehicles.h"

namespace qv {

// ---- CargoZone ----

bool CargoZone::canHandOver() {
    // Both lookups are made before the test; joined in one && expression, the car's would be
    // skipped whenever the truck's failed.
    bool from = part<VehicleController>(truck) != nullptr;
    bool to = part<VehicleController>(car) != nullptr;
    return from && to;
}

double CargoZone::restSpeed(const VehicleController& truckController) const { return truckController.speed(); }

// canHandOver must come first: it proves that the truck and its controller exist before the
// right-hand side dereferences them.
bool CargoZone::truckAtRest() { return canHandOver() && restSpeed(*truck->get<VehicleController>()) < 1; }

void CargoZone::openRampAndStopTruck() {
    if (Animator* r = ramp()) {
        r->setEnabled(true);
        r->setBool("IsOpen", true);
    }
    // The body is left dynamic and just the controller goes off, so the truck stays in the physics
    // world but no longer counts as in control for Level_Manager::inControl.
    setKinematic(truck, false);
    setControl(truck, false);
}

void CargoZone::parkTruck() {
    setKinematic(truck, false);
    setControl(truck, false);
    show(truck, false);
}

void CargoZone::closeRamp() {
    if (Animator* r = ramp()) r->setBool("IsOpen", false);
}

void CargoZone::giveControl() {
    // Level_Manager::inControl needs both the controller on and the body dynamic, so a reset can
    // act on the car only once both calls are done.
    setControl(car, true);
    setKinematic(car, false);
}

// ---- ControlChange, newscript ----

void ControlChange::visit(FieldVisitor& v) {
    v.field("truck", truck);
    v.field("car", car);
    v.field("cube_2", cube_2);
    v.field("cubeoff", cubeoff);
    v.field("instructionforrope", instructionforrope);
    v.field("hand", hand);
    v.field("pleasewait", pleasewait);
    v.field("Maincamera", Maincamera);
    v.field("dummy_car", dummy_car);
    v.field("cubes", cubes);
    v.field("mainCamera", mainCamera);
    v.field("carcontrols", carcontrols);
    v.field("gas", gas);
    v.field("brack", brack);
}

// Names the fields of ControlChange except hand, carcontrols, gas and brack. LoadingZone touches
// those four only under variant_.hud; keep new uses of them behind that test.
void newscript::visit(FieldVisitor& v) {
    v.field("truck", truck);
    v.field("car", car);
    v.field("cube_2", cube_2);
    v.field("cubeoff", cubeoff);
    v.field("instructionforrope", instructionforrope);
    v.field("pleasewait", pleasewait);
    v.field("Maincamera", Maincamera);
    v.field("dummy_car", dummy_car);
    v.field("cubes", cubes);
    v.field("mainCamera", mainCamera);
}

// Tested on stay because the truck may still be rolling when it enters: at speed 4 nothing
// happens, and the first step that finds it below 1 fires the branch.
void LoadingZone::onTriggerStay(SceneObject& other) {
    // Both branches are tested in the same call; whichever fires first spends the zone.
    if (other.compareTag("Player") && once && truckAtRest()) playerBranch();
    // The speed tested is still that of `truck`, not of the object that entered.
    if (other.compareTag("Car") && once && truckAtRest()) carBranch();
}

void LoadingZone::playerBranch() {
    openRampAndStopTruck();
    StartSequence(&LoadingZone::ActiveCarControl);
    car->setParent(truck.get(), true);  // both checked by truckAtRest
    once = false;
}

// Timeline: at once the truck is hidden, the notice and dummy car appear and the car's controller
// goes on; after 2 s the marker changes, the car's body is made dynamic and the camera follows it;
// after 3 s the notice goes.
void LoadingZone::carBranch() {
    parkTruck();
    show(pleasewait, true);
    StartSequence(&LoadingZone::wait);
    show(dummy_car, true);
    show(cubeoff, false);
    closeRamp();
    StartSequence(&LoadingZone::backbody);
    if (variant_.hud) {
        show(brack, true);
        show(carcontrols, true);
    }
    setControl(car, true);
    if (variant_.hud) swapPedal(gas, true);
    StartSequence(&LoadingZone::ActiveCarControl1);
    once = false;
}

void LoadingZone::showLevelMarker() {
    show(cube_2, false);
    // The marker is picked by level, like Levels in Level_Manager. With no entry, cube_2 is still
    // hidden and nothing replaces it.
    if (SceneObject* marker = levelEntry(cubes, "cubes")) marker->setShown(true);
}

Sequence LoadingZone::ActiveCarControl() {
    co_await seconds(2);
    showLevelMarker();
    giveControl();
    hoodCameraOff(false);
    // Maincamera and mainCamera are separate fields: this one is an object that is shown and moved
    // to the car, the other is the camera told to follow it.
    if (SceneObject* camera = ref(Maincamera)) {
        camera->setShown(true);
        if (SceneObject* c = ref(car)) camera->setPosition(c->position());
    }
    follow(ref(mainCamera), car);
    if (variant_.hud) {
        show(brack, false);
        show(carcontrols, false);
    }
    show(instructionforrope, true);
    if (variant_.hud) show(hand, true);
    // Counted from here, after the 2 s wait: with ropeSeconds at 3, the hint would go 5 s after
    // the truck stopped.
    Schedule(&LoadingZone::rope, variant_.ropeSeconds);
    if (variant_.hud) swapPedal(gas, false);
}

Sequence LoadingZone::ActiveCarControl1() {
    co_await seconds(2);
    showLevelMarker();
    giveControl();
    follow(ref(mainCamera), car);
}

Sequence LoadingZone::wait() {
    co_await seconds(3);
    show(pleasewait, false);
}

Sequence LoadingZone::backbody() {
    co_await seconds(2);
    setControl(car, true);
}

void LoadingZone::rope() {
    show(instructionforrope, false);
    if (variant_.hud) show(hand, false);
}

// ---- loadcar ----

void loadcar::visit(FieldVisitor& v) {
    v.field("truck", truck);
    v.field("car", car);
    v.field("cube_1", cube_1);
    v.field("cube_2", cube_2);
    v.field("car_Dummy", car_Dummy);
    v.field("mainCamera", mainCamera);
    v.field("mainCamera1", mainCamera1);
}

void loadcar::onTriggerEnter(SceneObject& other) {
    if (other.compareTag("Player")) entered_ = true;
    // Tested once per entry, not on stay: if the truck is still moving when the car enters, the
    // car must leave and enter again.
    if (other.compareTag("Car") && truckAtRest()) {
        parkTruck();
        show(car_Dummy, true);
        closeRamp();
        StartSequence(&loadcar::ActiveCarControl);
    }
}

void loadcar::onTriggerStay(SceneObject& other) {
    // Once it has handed over, the bay is spent: the loaded truck may drive or back over it again.
    if (!other.compareTag("Player") || !entered_ || handedOver_ || !truckAtRest()) return;
    entered_ = false;
    handedOver_ = true;
    openRampAndStopTruck();
    StartSequence(&loadcar::ActiveCarControl);
    // Neither pointer is tested here because truckAtRest has already found a controller on both
    // objects.
    car->setParent(truck.get(), true);
}

void loadcar::onTriggerExit(SceneObject& other) {
    // A truck that rolls through without stopping loses its entry, so a hand-over needs a stop
    // within one visit.
    if (other.compareTag("Player")) entered_ = false;
}

// Shared by both ways in. The ramp, parenting and hiding are done by the caller; this part does
// what follows 2 s later.
Sequence loadcar::ActiveCarControl() {
    co_await seconds(2);
    show(cube_2, false);
    show(cube_1, true);
    giveControl();
    if (VehicleCamera* camera = mainCamera.get()) follow(camera, car);  // a bay may leave the camera alone
}

}  // namespace qv
