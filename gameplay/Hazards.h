// Hazards: the damage sensor and a failed level, traffic that stops and sounds its horn, gates.
#pragma once
#include <string>
#include <vector>

#include "core/Sequence.h"
#include "core/Visitor.h"
#include "gameplay/MissionScript.h"
#include "props/Props.h"

namespace qv {

class Slider;

// The hazard sensor: traffic cars that run into it cost health (100, 50, 30, then 0 and a failed level on the fourth
// hit); a pedestrian fails the level at once. A failure ends the level there and then (no zone fires and no vehicle
// drives afterwards), slows the game to a tenth, mutes it and shows the panel 0.125 game seconds later.
class End1 : public MissionScript {
    QV_COMPONENT(End1)
public:
    Ref<SceneObject> EndPenal;
    Ref<SceneObject> killman;
    Ref<SceneObject> loadingPanel;  // set in the scene; no step uses it
    Ref<SceneObject> drive;
    Ref<Slider> Health;
    bool True = false;  // set in the scene; no step reads it

    void visit(FieldVisitor& v) override;
    void onCreate() override;
    void onTriggerEnter(SceneObject& other) override;
    Sequence wait();
    Sequence wait1();
    Sequence drive1();

private:
    void setHealth(float value);
    float health() const;

    int damage = 0;     // traffic hits so far
    float health_ = 0;  // what the bar was last set to, for a sensor whose bar is missing
    bool failed_ = false;
};

// A zone around a traffic car's path: the car stops and the horn sounds while the player's vehicle is near.
class TrafficZone : public MissionScript {
public:
    Ref<SceneObject> horn;  // taken afresh on every entry: the object named "horn"
    Ref<SceneObject> car;   // the traffic car, carrying a PathFollower
    bool walk = false;

protected:
    PathFollower* mover() { return part<PathFollower>(car); }
    // Plays the horn once through the operation "playhorn1" of the object named "horn".
    void soundHorn();
};

// Stops its traffic car by speed (0, wheels off) and sets it going at 8 with its wheels turning again.
class avoidtrafic : public TrafficZone {
    QV_COMPONENT(avoidtrafic)
public:
    std::vector<Ref<SceneObject>> _tires;

    void visit(FieldVisitor& v) override;
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;

private:
    void turnWheels(bool on);
};

// Pauses its traffic car's path and resumes it at the car's own speed.
class trafic : public TrafficZone {
    QV_COMPONENT(trafic)
public:
    void visit(FieldVisitor& v) override;
    void onCreate() override { walk = true; }
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;
    void stop1();
    void play1();
};

// A trigger ahead of something that moves along a path (a traffic car, a pedestrian): while a body it must not run
// into is inside, its mover is held (switched off), and it goes on once the way is clear. Only a hold of its own is
// ever lifted, so a mover stopped by anything else stays stopped. Each tag in `waitFor` names bodies it waits for.
class LookAhead : public MissionScript {
    QV_COMPONENT(LookAhead)
public:
    Ref<PathFollower> mover;
    std::vector<std::string> waitFor{"Player", "Car"};

    void visit(FieldVisitor& v) override {
        v.field("mover", mover, Need::required);
        v.field("waitFor", waitFor);
    }
    void onTriggerEnter(SceneObject& other) override { blockedBy(other); }
    void onTriggerStay(SceneObject& other) override { blockedBy(other); }
    // While holding: lets go once no step has found anything it waits for inside (left, hidden or destroyed).
    void onFrame() override;
    bool holding() const { return holding_; }

private:
    void blockedBy(SceneObject& other);
    bool holding_ = false;
    double seen_ = 0;  // game time a body it waits for was last found inside
};

// A barrier that is open while anything is inside its trigger; it does not count, so any exit closes it.
class Gate : public MissionScript {
    QV_COMPONENT(Gate)
public:
    Ref<Animator> anm;

    void visit(FieldVisitor& v) override { v.field("anm", anm, Need::required); }
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;

private:
    void setOpen(bool open);
};

}  // namespace qv
