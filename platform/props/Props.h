// Props that move: path followers, rotators and animators.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"
#include "core/Visitor.h"

namespace qv {

class SceneObject;

// Moves its object along a path at `speed` world units per second of game time. The waypoints are the children of
// the `path` object, in order, at their current world positions. The move starts from wherever the object is and
// runs while the component is enabled; a new speed takes effect at once (0 holds the object still, any speed above
// sets it going again), Pause() holds it until Resume(), which goes on at the speed it has then. Looping goes back to
// the first waypoint after the last; one-way stops at the last, and enabling it again after that starts it over.
class PathFollower : public Component {
    QV_COMPONENT(PathFollower)
public:
    Ref<SceneObject> path;
    double speed = 5;
    bool loop = true;
    bool faceForward = true;  // turns the object to look the way it goes

    void Pause() { paused_ = true; }
    void Resume() { paused_ = false; }
    bool paused() const { return paused_; }
    bool finished() const { return finished_; }
    std::size_t nextWaypoint() const { return next_; }

    void onEnable() override;
    void onFrame() override;
    void visit(FieldVisitor& v) override {
        v.field("path", path);
        v.field("speed", speed);
        v.field("loop", loop);
        v.field("faceForward", faceForward);
        v.action("Pause", &PathFollower::Pause);
        v.action("Resume", &PathFollower::Resume);
    }

private:
    // Its world position (kept by the waypoint itself until it or an object above it moves).
    static Vec3 waypoint(const SceneObject& point) { return point.position(); }

    std::size_t next_ = 0;
    bool paused_ = false;
    bool finished_ = false;
};

// Turns its object about one of its own axes, `speed` degrees per second of game time, while enabled.
class AutoRotator : public Component {
    QV_COMPONENT(AutoRotator)
public:
    std::vector<float> axis{0, 1, 0};
    double speed = 90;

    void onFrame() override;
    void visit(FieldVisitor& v) override {
        v.field("axis", axis);
        v.field("speed", speed);
    }

private:
    double turnDegrees_ = 0;  // the last frame's turn, kept while it and the axis stay the same
    float turnAxis_[3] = {0, 0, 0};
    Quat turn_;
};

// An animation controller with boolean parameters. While the parameter named `parameter` is true it turns its object
// about its own `axis` towards `openAngle` degrees from where it was when created, over `openTime` seconds of game
// time; while false it turns back. It moves only while enabled; parameters can be set at any time.
class Animator : public Component {
    QV_COMPONENT(Animator)
public:
    std::string parameter = "IsOpen";
    std::vector<float> axis{1, 0, 0};
    double openAngle = 90;
    double openTime = 1;
    // The object's colliders are solid only while it stands fully open: a ramp folding over a load on the bed
    // passes through it instead of pinning the vehicle it belongs to.
    bool solidOnlyOpen = false;

    void setBool(const std::string& name, bool value) { bools_[name] = value; }
    bool getBool(const std::string& name) const;
    double angle() const { return angle_; }  // degrees open, 0 closed

    void onCreate() override;
    void onFrame() override;
    void visit(FieldVisitor& v) override {
        v.field("parameter", parameter);
        v.field("axis", axis);
        v.field("openAngle", openAngle);
        v.field("openTime", openTime);
        v.field("solidOnlyOpen", solidOnlyOpen);
    }

private:
    void setSolid(bool solid);
    std::map<std::string, bool> bools_;
    double angle_ = 0;
    Quat closed_;
};

}  // namespace qv
