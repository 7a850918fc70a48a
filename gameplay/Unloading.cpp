// Unloading the cargo car: the zones that freeze the truck and let the car off.
#include "gameplay/Unloading.h"

#include "core/Log.h"
#include "core/ScriptEngine.h"
#include "physics/Physics.h"
#include "props/Props.h"
#include "vehicles/Vehicles.h"

namespace qv {

// ---- unloadscript, newunload ----

void unloadscript::visit(FieldVisitor& v) {
    v.field("dummyCar", dummyCar);
    v.field("p1", p1);
    v.field("p2", p2);
    v.field("rope1", rope1);
    v.field("rope2", rope2);
    v.field("carcontrols", carcontrols);
    v.field("race", race);
    v.field("followcam", followcam);
    v.field("car", car);
    v.field("brack", brack);
    v.field("truck", truck);
    v.field("instructionropeunload", instructionropeunload);
    v.field("pleasewait", pleasewait);
    v.field("Maincamera", Maincamera);
    v.field("mainCamera", mainCamera);
}

void newunload::visit(FieldVisitor& v) {
    v.field("dummyCar", dummyCar);
    v.field("p1", p1);
    v.field("p2", p2);
    v.field("followcam", followcam);
    v.field("car", car);
    v.field("truck", truck);
    v.field("instructionropeunload", instructionropeunload);
    v.field("pleasewait", pleasewait);
    v.field("Maincamera", Maincamera);
    v.field("mainCamera", mainCamera);
}

void UnloadZone::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Player") || !canHandOver()) return;
    show(p1, false);
    setKinematic(truck, true);
    setControl(truck, false);
    if (hud_) {
        show(race, false);
        show(carcontrols, false);
    }
    show(p2, true);
    Schedule(&UnloadZone::change, 1.0);
    if (Animator* r = ramp()) r->setEnabled(true);  // "IsOpen" stays as the loading zone left it
}

void UnloadZone::change() {
    giveControl();
    show(dummyCar, false);
    show(pleasewait, true);
    StartSequence(&UnloadZone::wait);
    show(instructionropeunload, true);
    StartSequence(&UnloadZone::wait1);
    show(car, true);
    if (hud_) {
        show(rope1, true);
        show(rope2, false);
        swapPedal(brack, false);
    }
    hoodCameraOff(true);
    show(Maincamera, true);
    follow(part<VehicleCamera>(followcam), car);
    follow(ref(mainCamera), car);
}

Sequence UnloadZone::wait() {
    co_await seconds(1);
    show(pleasewait, false);
}

Sequence UnloadZone::wait1() {
    co_await seconds(6);
    show(instructionropeunload, false);
}

// ---- trigger ----

namespace {
// The body a collider belongs to: on its own object or the nearest one up the hierarchy.
PhysicsBody* bodyOf(SceneObject& o) {
    for (SceneObject* p = &o; p; p = p->parent())
        if (auto* b = p->get<PhysicsBody>()) return b;
    return nullptr;
}
}  // namespace

void trigger::visit(FieldVisitor& v) {
    v.field("loadcar", loadcar);
    v.field("Truck1", Truck1);
    v.field("dummycar", dummycar);
    v.field("dummytruck", dummytruck);
    v.field("followcam", followcam);
}

void trigger::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    // Without the car to take over, the truck would be frozen with nothing left to drive.
    if (!part<VehicleController>(loadcar)) return;
    show(loadcar, true);
    show(Truck1, false);
    show(dummycar, false);
    show(dummytruck, true);
    PhysicsBody* body = bodyOf(other);
    if (body) body->setKinematic(true);
    else fault("the entering '" + other.path() + "' has no PhysicsBody");
    if (auto* controller = body ? body->object().get<VehicleController>() : nullptr) controller->setEnabled(false);
    else fault("the entering '" + other.path() + "' has no VehicleController");
    Schedule(&trigger::change, 1.0);
    log().normal("chawal");
}

void trigger::change() {
    follow(part<VehicleCamera>(followcam), loadcar);
    setControl(loadcar, true);
    setKinematic(loadcar, false);
    object().setShown(false);
}

// ---- movecarscript ----

void movecarscript::visit(FieldVisitor& v) {
    v.field("Model_Carmove", Model_Carmove);
    v.field("car", car);
    v.field("mycar", mycar);
}

void movecarscript::setOwnKinematic(bool on) {
    if (auto* body = object().get<PhysicsBody>()) body->setKinematic(on);
    else fault("its object has no PhysicsBody");
}

void movecarscript::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("carmove")) return;
    setOwnKinematic(true);
    if (auto* mover = part<PathFollower>(Model_Carmove)) {
        // A bay that lays its own drive-off (a child "DriveOff") sends the car along it to its finish whichever
        // way the truck came in; the car leaves the truck, so a truck driven on afterwards does not take it along.
        for (SceneObject* c : other.children())
            if (c->name() == "DriveOff") {
                mover->path = c;
                mover->object().setParent(nullptr, true);
                if (SceneObject* delivered = mycar.get(); delivered && !c->children().empty()) {
                    delivered->setParent(nullptr, true);
                    delivered->setPosition(c->children().back()->position());
                    delivered->setRotation(c->rotation() * Quat::axisAngle(Vec3::up(), 180));  // backed off
                }
            }
        mover->setEnabled(true);
    }
    if (SceneObject* c = ref(car)) engine().destroy(c, 15);
    Schedule(&movecarscript::kinematicfalse, 5.0);
    Schedule(&movecarscript::mycartrue, 15.0);
}

void movecarscript::kinematicfalse() { setOwnKinematic(false); }

void movecarscript::mycartrue() { show(mycar, true); }

// ---- unloadArrowon ----

void unloadArrowon::onTriggerEnter(SceneObject& other) {
    if (other.compareTag("Player")) show(Arrow, true);
}

}  // namespace qv
