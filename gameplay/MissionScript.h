// The base of the mission scripts: the objects of the level they act on.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/SceneObject.h"
#include "script/Script.h"

namespace qv {

class Animator;
class VehicleCamera;

// What the mission scripts share: reaching the objects the level gives them.
//
// A level is hand-made scene data, so a field may be empty (never set, or its object destroyed). A step that needs
// an empty field is skipped with one error line naming the script, its object and the field (each reference
// carries its field's name), and the rest of the step goes on. Each distinct fault is written once per script: the
// stay handlers run on every physics step.
class MissionScript : public Script {
protected:
    SceneObject* ref(const Ref<SceneObject>& r);
    template <class T>
    T* ref(const Ref<T>& r) {
        if (T* t = r.get()) return t;
        missing(r.field());
        return nullptr;
    }
    // A component on the object a field refers to.
    template <class T>
    T* part(const Ref<SceneObject>& r) {
        SceneObject* o = ref(r);
        if (!o) return nullptr;
        if (T* t = o->get<T>()) return t;
        fault(std::string("'") + r.field() + "' ('" + o->path() + "') has no " + T::kTypeName);
        return nullptr;
    }
    void show(const Ref<SceneObject>& r, bool on);
    // A list field's entries are no fields of their own: the list's name comes with it.
    void showAll(const std::vector<Ref<SceneObject>>& list, const char* field);
    // The entry of a per-level list for the level being played (1-based Main_Menu::levlnum at position levlnum - 1).
    SceneObject* levelEntry(const std::vector<Ref<SceneObject>>& list, const char* field);

    // The vehicle a field refers to: its physics body frozen (kinematic) or not, its drive controller on or off (never
    // on once this script is switched off).
    void setKinematic(const Ref<SceneObject>& vehicle, bool on);
    void setControl(const Ref<SceneObject>& vehicle, bool on);
    // A follow camera takes a vehicle as its target.
    void follow(VehicleCamera* camera, const Ref<SceneObject>& vehicle);
    // A HUD pedal holds an image and, as its first child, the control that stands in for it.
    void swapPedal(const Ref<SceneObject>& pedal, bool imageOn);
    // The truck's ramp: the animation controller of the object tagged "sphere".
    Animator* ramp();
    // The optional hood camera (tagged "HoodCamera"): its camera switched off and, if asked, the object hidden.
    void hoodCameraOff(bool hide);
    // A failed or finished level: the game slows to a tenth and the sound goes off until the next scene.
    void slowDownAndMute();
    // A failed or finished level: the level's countdown stops for good, so no time-out can fail it afterwards.
    void stopLevelTimer();
    // The level is decided (failed or complete): no vehicle takes input any more and every other mission script of
    // the scene is switched off, so no zone fires and no hand-over under way completes. The components on this
    // script's own object are left to their own guards (the finish's payment and its level-end ad).
    void endLevel();

    void missing(const char* field);
    void fault(const std::string& what);  // an error line, once per distinct fault

private:
    std::set<std::string> reported_;
};

}  // namespace qv
