// The autopilot and the legs of a level's route.
#pragma once
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Ref.h"
#include "core/Visitor.h"
#include "gameplay/LevelGoals.h"
#include "gameplay/Polyline.h"
#include "menus/Game_ui.h"
#include "script/Script.h"

namespace qv {

class VehicleController;
class PhysicsBody;

// One leg of a level's route: the vehicle that drives it and its waypoints, the children of `path` at their current
// world positions (a path hung under the truck moves with the truck). A leg ends when its vehicle has reached the
// last waypoint (at rest there if `stop`) or has lost control to a zone, whichever comes first.
class AutopilotLeg : public Script {
    QV_COMPONENT(AutopilotLeg)
public:
    std::string label;  // what the leg does, for the progress lines
    Ref<SceneObject> vehicle;
    Ref<SceneObject> path;     // empty: the leg's own children
    double speed = 30;         // cruising speed, km/h
    bool stop = false;         // come to rest at the last waypoint
    bool reverse = false;      // driven backwards
    double approach = 0;       // the last metres before the end...
    double approachSpeed = 4;  // ...at no more than this, km/h (zones that fire on entry)
    double delay = 0;          // seconds of game time to wait once the vehicle has control (a ramp lowering)
    Ref<SceneObject> zone;     // the zone the leg drives to, shown once the mission has armed it (for the guide)

    void visit(FieldVisitor& v) override {
        v.field("label", label);
        v.field("vehicle", vehicle);
        v.field("path", path);
        v.field("speed", speed);
        v.field("stop", stop);
        v.field("reverse", reverse);
        v.field("approach", approach);
        v.field("approachSpeed", approachSpeed);
        v.field("delay", delay);
        v.field("zone", zone);
    }
    // Where the waypoints are now. A path that hangs under a vehicle is read afresh each time; any other is read
    // once.
    const std::vector<Vec3>& waypoints();

private:
    std::vector<Vec3> points_;
    int moves_ = -1;  // whether the path hangs under a body; -1 before the first read
};

// Drives whichever vehicle has control along the legs of the level being played, through the same shared vehicle
// input that play scripts and the window's controls set: it steers towards a point ahead on the path and holds a
// speed that suits the bends, the stops and whatever traffic or pedestrian is in the way, all from the vehicle's
// real state. Switched on and off by the setting "autopilot". Writes its progress to the log every `reportEvery`
// real seconds, and one line when the level ends.
class Autopilot : public Script {
    QV_COMPONENT(Autopilot)
public:
    Ref<Level_Manager> levels;
    Ref<TimerGame> timer;
    std::vector<Ref<SceneObject>> completed;  // panels that show when the level is complete
    std::vector<Ref<SceneObject>> failed;     // panels that show when it has failed
    double reportEvery = 5;

    void visit(FieldVisitor& v) override {
        v.field("levels", levels);
        v.field("timer", timer);
        v.field("completed", completed);
        v.field("failed", failed);
        v.field("reportEvery", reportEvery);
    }
    void onFrame() override;

    // For tests and the bench.
    int legIndex() const { return leg_; }
    bool ended() const { return ended_; }

private:
    struct Hazard {
        Ref<SceneObject> object;
        Vec3 last;  // where it was at the last frame
    };
    void findRoute();
    // Whether the vehicle is shown, with its controller enabled and its body dynamic.
    bool hasControl(SceneObject* v);
    // `resumed`: the vehicle was put back somewhere along the leg, not where it took control.
    void beginLeg(SceneObject& vehicle, bool resumed = false);
    bool checkEnd();
    void report();
    void drive(AutopilotLeg& leg, SceneObject& vehicle);
    // The speed (m/s) that stops short of any hazard on the path ahead or about to cross it.
    double hazardLimit(const std::vector<Vec3>& ahead, double selfHalfWidth, double gap, double speed = 0);
    // The speed (m/s) that waits short of a traffic stop zone while traffic is still crossing the path beyond it:
    // once the truck is in the zone the traffic stands still wherever it is, so it must not stand in the way.
    // `metres`: the path ahead, a point every metre; `brake`: the deceleration (m/s^2) the wait is planned with.
    double yieldLimit(PathSamples& metres, double brake);
    double levelElapsed() const;
    double levelLimit() const;

    SceneObject* root_ = nullptr;
    std::vector<AutopilotLeg*> legs_;
    std::vector<Hazard> hazards_;
    // Zones that stop traffic while the truck is in them; they stand still, so where they are is read once.
    struct StopZone {
        Ref<SceneObject> object;
        Vec3 at, centre, half;
        Quat toLocal;
        // Turned about the up axis only: then no point farther across the ground than `reach` from `at` is in it.
        bool upright = false;
        double reach = 0;
    };
    std::vector<StopZone> stopZones_;
    int leg_ = 0;
    bool had_ = false;      // the current leg's vehicle has had control
    bool reached_ = false;  // ... and reached its end
    bool on_ = false;
    bool ended_ = false;
    double nextReport_ = 0;
    double left_ = 0;            // metres left on the current leg
    Vec3 start_;                 // where the current leg's vehicle was when the leg began
    bool inZone_ = false;        // the truck is in a traffic stop zone
    double stuck_ = 0;           // seconds held there by traffic standing in the way
    bool backing_ = false;       // backing out of the zone to let that traffic go
    bool heldByWalker_ = false;  // the last hazard check stopped for a walker standing still in the way
    double walkerStuck_ = 0;     // seconds stopped like that
    double giveWayUntil_ = -1;   // game time until which it backs off to let that walker go
    static constexpr double kStalledSeconds = 10;
    double bestLeft_ = 1e18;  // the fewest metres left on the leg so far
    double stalled_ = 0;      // game seconds since the vehicle last gained a metre on it
    int seg_ = -1;            // the segment of the leg's path it is on; -1 before it has started
    std::size_t first_ = 0;   // waypoints already behind the vehicle when the leg began
    double began_ = 0;        // game time the leg began
    std::uint64_t settingsVersion_ = ~std::uint64_t{0};  // of the settings when "autopilot" was last read
    bool wanted_ = false;
    // Buffers reused from frame to frame: the leg's path from the start, from here on, a point every metre along it,
    // and the points checked for hazards.
    std::vector<Vec3> line_, rest_, ahead_, beyond_;
    PathSamples metres_;
    PathLengths lineLengths_;            // of line_, kept while the leg's path stays the same
    std::vector<PathSegment> segments_;  // of the points a hazard check projects onto
    struct Controls {
        Ref<SceneObject> vehicle;
        VehicleController* controller;
        PhysicsBody* body;
    };
    std::vector<Controls> controls_;       // of the vehicles met so far
    Controls* controlsOf(SceneObject* v);  // null for an object without both
};

}  // namespace qv
