// The level's set-up and goals: the level picked, the finish, the instructions and the guides.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Sequence.h"
#include "core/Visitor.h"
#include "gameplay/MissionScript.h"

namespace qv {

class PhysicsBody;
class TimerGame;
class VehicleController;

// Sets the gameplay scene up for the level picked in the menu: game speed 1, that level's content shown and the
// truck at its start marker, with the model and handling of the truck picked on the vehicle page. While the level runs it ends the level when the countdown runs out (no zone fires
// and no vehicle drives after that), and keeps each vehicle's last checkpoint for ResetVehicle.
class Level_Manager : public MissionScript {
    QV_COMPONENT(Level_Manager)
public:
    Ref<SceneObject> Truck;
    bool True = false;  // set in the scene; no step reads it
    std::vector<Ref<SceneObject>> Levels;
    std::vector<Ref<SceneObject>> References;
    Ref<TimerGame> timer;          // the level's countdown
    double resetPenalty = 5;       // seconds a reset takes off the countdown
    Ref<SceneObject> resetNotice;  // shown for 2 s after a reset (the penalty)
    // The trucks the vehicle page offers, in its order: each one's body model under `Truck`, tuning and mass.
    std::vector<Ref<SceneObject>> TruckBodies;
    std::vector<std::string> TruckPresets;
    std::vector<float> TruckMasses;

    void visit(FieldVisitor& v) override;
    void onCreate() override;
    void onStart() override;
    void onFrame() override;

    // The vehicle in control, stuck or flipped, is put back upright and at rest at its last checkpoint: a little
    // before the last mission zone it passed, else where it took control (the level's start for the truck). The
    // chain's state stays as it is; the countdown loses `resetPenalty` seconds. Nothing happens once the level is
    // over or while control is being handed over.
    void ResetVehicle();
    void hideResetNotice();

    // The vehicle that has control now: shown, its controller on and its body dynamic (null during a hand-over).
    SceneObject* inControl();

    // The content of the level picked in the menu (null when none is picked or its entry is empty).
    SceneObject* playedLevel() const;

private:
    struct Pose {
        Vec3 at;
        Vec3 forward;
        double time = 0;
    };
    struct Tracked {
        Ref<SceneObject> vehicle;
        VehicleController* controller = nullptr;  // its own, looked up once: they go only with the object
        PhysicsBody* body = nullptr;
        std::deque<Pose> outside;  // the last seconds of poses outside every zone
        Pose checkpoint;
        bool had = false;                   // has had control
        const SceneObject* zone = nullptr;  // the zone it is in (the last one it entered)
    };
    struct Zone {
        Ref<SceneObject> object;
        Vec3 centre, half;
        double reach2 = 0;  // no point farther than the root of this from the zone's origin can be in it
        // Where it was the last time it was looked at, kept while its world stamp stays the same.
        std::uint64_t stamp = 0;
        Vec3 at;
        Quat toLocal;
        const SceneObject* below = nullptr;  // the vehicle it was found not to ride with at that stamp
    };
    void driveThePickedTruck();
    void collect(SceneObject& root);
    void track(Tracked& t);
    const SceneObject* zoneAt(const Tracked& t);

    std::vector<Tracked> vehicles_;
    std::vector<Zone> zones_;
};

// The end zone: the cargo car's first entry completes the level: the game slows and goes quiet, the level is
// recorded in "Unlock", and 0.125 game seconds later 200 coins are added and the end panel shows. It pays once per
// play of the level (a restart loads the scene afresh and pays again), and not at all once the level has failed.
class End : public MissionScript {
    QV_COMPONENT(End)
public:
    Ref<SceneObject> EndPenal;
    Ref<SceneObject> wait1;         // set in the scene; no step uses it
    Ref<SceneObject> loadingPanel;  // set in the scene; no step uses it
    bool True = false;              // set in the scene; no step reads it

    void visit(FieldVisitor& v) override;
    void onTriggerEnter(SceneObject& other) override;
    Sequence wait();

private:
    int a = 0;           // the level number read at the last firing
    bool paid_ = false;  // this play of the level has been paid
};

// A level completed by an object tagged "level": the panel shows at once and the splash object is asked for the
// level-end interstitial, once per play.
class level : public MissionScript {
    QV_COMPONENT(level)
public:
    Ref<SceneObject> levelComplete;

    void visit(FieldVisitor& v) override { v.field("levelComplete", levelComplete, Need::required); }
    void onTriggerEnter(SceneObject& other) override;

private:
    bool done_ = false;
};

// A hint shown for 3 s each time the truck enters.
class Instruction : public MissionScript {
    QV_COMPONENT(Instruction)
public:
    Ref<SceneObject> Instruction1;

    void visit(FieldVisitor& v) override { v.field("Instruction1", Instruction1, Need::required); }
    void onTriggerEnter(SceneObject& other) override;
    Sequence wait();
};

// Swaps the guide arrows and shows the rope and the next markers when the truck enters.
class Arrowoff : public MissionScript {
    QV_COMPONENT(Arrowoff)
public:
    Ref<SceneObject> Arrow;
    Ref<SceneObject> Arrow1;
    Ref<SceneObject> vlc;
    Ref<SceneObject> rope1;
    std::vector<Ref<SceneObject>> nextcubes;

    void visit(FieldVisitor& v) override;
    void onTriggerEnter(SceneObject& other) override;
};

// A direction hint shown for 3 s each time the truck enters.
class dirctioncube : public MissionScript {
    QV_COMPONENT(dirctioncube)
public:
    Ref<SceneObject> dirction;

    void visit(FieldVisitor& v) override { v.field("dirction", dirction, Need::required); }
    void onTriggerEnter(SceneObject& other) override;
    void dirction1();
};

// A ring the truck drives into: gone for the rest of the level as soon as the truck stays in it.
class circle : public MissionScript {
    QV_COMPONENT(circle)
public:
    void onTriggerStay(SceneObject& other) override;
};

// The cargo car's checkpoint: swaps the rope objects and shows the next marker.
class carscript : public MissionScript {
    QV_COMPONENT(carscript)
public:
    Ref<SceneObject> rope1;
    Ref<SceneObject> rope2;
    Ref<SceneObject> cubeon;

    void visit(FieldVisitor& v) override;
    void onTriggerEnter(SceneObject& other) override;
};

}  // namespace qv
