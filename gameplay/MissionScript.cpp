// The base of the mission scripts: the objects of the level they act on.
#include "gameplay/MissionScript.h"

#include "core/Log.h"
#include "core/ScriptEngine.h"
#include "menus/Game_ui.h"
#include "menus/Main_Menu.h"
#include "physics/Physics.h"
#include "props/Props.h"
#include "render/Camera.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"

namespace qv {

// The whole message is the key: insert reports false for a text already in the set, so a repeat
// returns before a line is written. Two entries of one list differ by their index and so count as
// separate faults.
void MissionScript::fault(const std::string& what) {
    if (!reported_.insert(what).second) return;
    log().error(std::string(typeName()) + " on '" + object().path() + "': " + what);
}

void MissionScript::missing(const char* field) { fault(std::string("'") + field + "' is empty"); }

SceneObject* MissionScript::ref(const Ref<SceneObject>& r) {
    if (SceneObject* o = r.get()) return o;
    missing(r.field());
    return nullptr;
}

void MissionScript::show(const Ref<SceneObject>& r, bool on) {
    if (SceneObject* o = ref(r)) o->setShown(on);
}

// An empty entry is reported with its zero-based index and the loop goes on, so one gap doesn't
// keep the later objects hidden.
void MissionScript::showAll(const std::vector<Ref<SceneObject>>& list, const char* field) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (SceneObject* o = list[i].get()) o->setShown(true);
        else fault(std::string("'") + field + "[" + std::to_string(i) + "]' is empty");
    }
}

// The range is tested before the subtraction, so the index stays inside the list. With five
// entries, level 3 gives list[2], while levels 0 and 6 report a fault and return null.
SceneObject* MissionScript::levelEntry(const std::vector<Ref<SceneObject>>& list, const char* field) {
    const int level = Main_Menu::levlnum;
    if (level < 1 || level > static_cast<int>(list.size())) {
        fault(std::string("'") + field + "' has no entry for level " + std::to_string(level));
        return nullptr;
    }
    if (SceneObject* o = list[level - 1].get()) return o;
    fault(std::string("'") + field + "[" + std::to_string(level - 1) + "]' is empty");
    return nullptr;
}

void MissionScript::setKinematic(const Ref<SceneObject>& vehicle, bool on) {
    if (auto* body = part<PhysicsBody>(vehicle)) body->setKinematic(on);
}

// Only switching on depends on this script being enabled; taking control away goes through even
// after the script is switched off.
void MissionScript::setControl(const Ref<SceneObject>& vehicle, bool on) {
    // A script switched off by the end of the level hands control to nobody, whatever hand-over was under way.
    if (on && !enabled()) return;
    if (auto* controller = part<VehicleController>(vehicle)) controller->setEnabled(on);
}

// A null camera is passed over in silence because callers fetch it through ref or part, which have
// already reported it.
void MissionScript::follow(VehicleCamera* camera, const Ref<SceneObject>& vehicle) {
    if (!camera) return;
    if (SceneObject* v = ref(vehicle)) camera->setTarget(v);
}

void MissionScript::swapPedal(const Ref<SceneObject>& pedal, bool imageOn) {
    SceneObject* p = ref(pedal);
    if (!p) return;
    if (auto* image = p->get<Image>()) image->setEnabled(imageOn);
    else fault(std::string("'") + pedal.field() + "' ('" + p->path() + "') has no Image");
    if (SceneObject* stand = p->child(0)) stand->setShown(!imageOn);
    else fault(std::string("'") + pedal.field() + "' ('" + p->path() + "') has no child");
}

// Looked up afresh on every call, so callers must test for null; the reason has been reported by
// then.
Animator* MissionScript::ramp() {
    SceneObject* s = engine().findWithTag("sphere");
    if (!s) {
        fault("no shown object is tagged \"sphere\" (the ramp)");
        return nullptr;
    }
    if (auto* a = s->get<Animator>()) return a;
    fault("the ramp '" + s->path() + "' has no Animator");
    return nullptr;
}

void MissionScript::hoodCameraOff(bool hide) {
    SceneObject* hood = engine().findWithTag("HoodCamera");
    if (!hood) return;  // a level may have no hood camera
    if (auto* camera = hood->get<Camera>()) camera->setEnabled(false);
    else fault("the hood camera '" + hood->path() + "' has no Camera");
    if (hide) hood->setShown(false);
}

void MissionScript::slowDownAndMute() {
    engine().setGameSpeed(0.1);
    engine().setMasterVolume(0);
}

// Disabling the other scripts also blocks their pending steps from giving control back, since
// setControl refuses to switch a controller on for a disabled script.
void MissionScript::endLevel() {
    stopLevelTimer();
    SceneObject* own = &object();
    engine().forEachObject([own](SceneObject& o) {
        // This stands before the own-object test so that a controller on this script's own object
        // is switched off too.
        if (auto* controller = o.get<VehicleController>()) controller->setEnabled(false);
        if (&o == own) return;
        // The cast picks out everything derived from MissionScript, whatever its concrete type;
        // other components keep their state.
        for (auto& c : o.components())
            if (dynamic_cast<MissionScript*>(c.get())) c->setEnabled(false);
    });
}

void MissionScript::stopLevelTimer() {
    engine().forEachObject([](SceneObject& o) {
        if (auto* timer = o.get<TimerGame>()) timer->setEnabled(false);
    });
}

}  // namespace qv
