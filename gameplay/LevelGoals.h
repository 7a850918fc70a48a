#pragma once
#include <vector>

#include "core/Sequence.h"
#include "core/Visitor.h"
#include "gameplay/MissionScript.h"

namespace qv {

// Sets the gameplay scene up for the level picked in the menu: game speed 1, that level's content shown and the
// truck at its start marker.
class Level_Manager : public MissionScript {
    QV_COMPONENT(Level_Manager)
public:
    Ref<SceneObject> Truck;
    bool True = false;  // set in the scene; no step reads it
    std::vector<Ref<SceneObject>> Levels;
    std::vector<Ref<SceneObject>> References;

    void visit(FieldVisitor& v) override;
    void onCreate() override;
};

// The end zone: every entry of the cargo car completes the level (no one-shot guard): the game slows and goes quiet,
// the level is recorded in "Unlock", and 0.125 game seconds later 200 coins are added and the end panel shows.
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
    int a = 0;  // the level number read at the last firing
};

// A level completed by an object tagged "level": the panel shows at once and the splash object is asked for the
// level-end interstitial.
class level : public MissionScript {
    QV_COMPONENT(level)
public:
    Ref<SceneObject> levelComplete;

    void visit(FieldVisitor& v) override { v.field("levelComplete", levelComplete, Need::required); }
    void onTriggerEnter(SceneObject& other) override;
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
