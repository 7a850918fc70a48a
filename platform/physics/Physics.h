// Physics components and world: colliders, bodies, triggers, the fixed step.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/System.h"
#include "core/Visitor.h"

namespace qv {

class PhysicsWorld;
struct BodyRecord;
struct ColliderRecord;

// A solid shape or, with `trigger`, a trigger volume. Without a PhysicsBody on its object or an ancestor it is static;
// with one it is part of that body (the nearest one up the hierarchy), so child objects make compound bodies.
// Shape, centre and trigger flag are read each time it joins the world (when shown or enabled).
class Collider : public Component {
public:
    std::vector<float> center{0, 0, 0};  // in the object's own frame
    bool trigger = false;

    ~Collider() override;
    void onEnable() override;
    void onDisable() override;

protected:
    void visitCollider(FieldVisitor& v) {
        v.field("center", center);
        v.field("trigger", trigger);
    }

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    ColliderRecord* record_ = nullptr;
};

class CollisionBox : public Collider {
    QV_COMPONENT(CollisionBox)
public:
    std::vector<float> size{1, 1, 1};  // full extents along the object's x, y, z
    void visit(FieldVisitor& v) override {
        v.field("size", size);
        visitCollider(v);
    }
};

class CollisionSphere : public Collider {
    QV_COMPONENT(CollisionSphere)
public:
    double radius = 0.5;
    void visit(FieldVisitor& v) override {
        v.field("radius", radius);
        visitCollider(v);
    }
};

// Ground shaped by heights on a regular grid: `columns` points a row, as many rows as `heights` holds, spread evenly
// over `size` (its x and z extents) about the object's centre; rows run from -z to +z, each from -x to +x, and the
// heights are metres above the object. Between the points the ground is two flat triangles a cell, split from the
// cell's (+x, -z) corner to its (-x, +z) corner. Static (a body takes no terrain) and never a trigger.
class CollisionTerrain : public Collider {
    QV_COMPONENT(CollisionTerrain)
public:
    std::vector<float> size{100, 100};
    int columns = 2;
    std::vector<float> heights;

    int rows() const { return columns > 1 ? static_cast<int>(heights.size()) / columns : 0; }
    bool valid() const { return columns > 1 && rows() > 1 && heights.size() == std::size_t(columns * rows()); }
    // The ground's height at a point of the object's x-z plane, on the same triangles physics uses; 0 outside.
    double heightAt(double x, double z) const;
    void visit(FieldVisitor& v) override {
        v.field("size", size);
        v.field("columns", columns);
        v.field("heights", heights);
        visitCollider(v);
    }
};

// A rigid body made of the colliders on its object and its descendants (down to any that have a body of their own).
// Dynamic: moved by physics, and its world transform is written back to the object after every step (its parent's
// moves do not carry it). Kinematic: held still by physics and moved only by the game (it follows its object's world
// transform, parent chain included, and pushes dynamic bodies it meets). Moving a dynamic body's object from a script
// teleports the body there. The flag can be switched either way at any time; it takes effect at the next step.
// Mass and material are read when the body joins the world (shown or enabled); the centre of mass at every step.
class PhysicsBody : public Component {
    QV_COMPONENT(PhysicsBody)
public:
    double mass = 1;
    bool kinematic = false;
    std::vector<float> centerOfMass{0, 0, 0};  // in the object's frame
    // The box (x, y, z extents) whose inertia the body takes instead of its shapes' bounds: a body whose parts
    // fold or switch off keeps the same handling. Empty: from its shapes.
    std::vector<float> inertiaSize;
    double friction = 0.6;
    double restitution = 0;
    double linearDamping = 0.05;
    double angularDamping = 0.1;

    bool isKinematic() const { return kinematic; }
    void setKinematic(bool on) { kinematic = on; }

    bool inWorld() const;
    Vec3 velocity() const;  // zero while not in the world
    Vec3 angularVelocity() const;
    void setVelocity(const Vec3& v);       // applied when it joins if it has not yet
    void addImpulse(const Vec3& impulse);  // at the centre of mass; dynamic bodies only
    void stopMoving();                     // no linear or angular motion left (a dynamic body in the world)

    ~PhysicsBody() override;
    void onEnable() override;
    void onDisable() override;
    void visit(FieldVisitor& v) override {
        v.field("mass", mass);
        v.field("kinematic", kinematic);
        v.field("centerOfMass", centerOfMass);
        v.field("inertiaSize", inertiaSize);
        v.field("friction", friction);
        v.field("restitution", restitution);
        v.field("linearDamping", linearDamping);
        v.field("angularDamping", angularDamping);
    }

private:
    friend class PhysicsWorld;
    friend struct PhysicsAccess;
    PhysicsWorld* world_ = nullptr;
    BodyRecord* record_ = nullptr;
};

// Told before every physics step (vehicles apply their input here).
class StepListener {
public:
    virtual ~StepListener() = default;
    virtual void beforePhysicsStep(double dt) = 0;
    virtual void afterPhysicsStep() {}  // once Bullet has stepped and the bodies are back on their objects
};

// The Bullet world of one engine, stepped at a fixed 1/60 s of game time.
//
// Each step: bring in what the game changed (shown/hidden objects, moved objects, kinematic flags), tell the step
// listeners, step Bullet, write dynamic bodies back to their objects, tell the listeners again, then test every
// trigger exactly against the world and compare with the previous step:
//   enter  on the step an overlap begins,
//   stay   on every later step while it lasts (not on the step of entry),
//   exit   on the first step it is gone.
// The trigger object's scripts hear about the collider's object; the collider's object and, when the collider sits
// on a child of its body, the body's object hear about the trigger's object. Several colliders of one object count
// as one. A static trigger sees only colliders that belong to a body; a trigger on a body also sees static ones.
// Order: triggers in the order they first joined; per trigger exits, then enters, then stays; within each, others in
// the order they first joined; the trigger's side before the other side.
// Hidden or disabled objects take no part: an object hidden while inside a trigger (or a trigger hidden with
// objects inside) gives an exit at the next step to whichever side is still shown; showing it again gives a new
// enter. A destroyed object gives no exit (there is no object left to report).
class PhysicsWorld : public System {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void fixedStep(double dt) override;
    std::uint64_t steps() const { return steps_; }
    // Wall seconds spent in Bullet itself so far: its steps and the trigger overlap queries (for timing reports).
    double bulletSeconds() const { return bulletSeconds_; }

    Vec3 gravity() const;
    void setGravity(const Vec3& g);

    // The objects a trigger held at the last step (collider objects, in the order above).
    std::vector<SceneObject*> inside(const Collider& trigger) const;
    // How many colliders the trigger's bounding box overlaps as Bullet pairs them: those its exact test looks at.
    std::size_t candidatesOf(const Collider& trigger) const;

    void addStepListener(StepListener* l);
    void removeStepListener(StepListener* l);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    friend class Collider;
    friend class PhysicsBody;
    void sync();
    void writeBack();
    void testTriggers();
    void dispatchEvents();

    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    std::vector<StepListener*> listeners_;
    std::uint64_t steps_ = 0;
    double bulletSeconds_ = 0;
};

}  // namespace qv
