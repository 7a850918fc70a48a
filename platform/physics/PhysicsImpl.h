// The Bullet side of the physics world: the records kept for colliders and bodies, and the world's private state.
// Shared by the physics .cpp files only.
#pragma once
#include <algorithm>
#include <chrono>
#include <deque>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneObject.h"
#include "physics/Physics.h"

namespace qv {

// Broadphase groups, poses and conversions to and from Bullet's types.
namespace physics {

inline constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
inline constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
inline constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
inline constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;
inline constexpr int kAll = btBroadphaseProxy::AllFilter;
// Static and kinematic shapes never need to meet each other.
inline constexpr int kFixedMask = kAll ^ kStaticGroup ^ kKinematicGroup;
// User index of a trigger's collision object: its broadphase pairs are overlap candidates, never contacts.
inline constexpr int kTriggerMark = 0x7f1e;

inline bool isTrigger(const btCollisionObject* o) { return o->getUserIndex() == kTriggerMark; }

using WallClock = std::chrono::steady_clock;
inline double secondsSince(WallClock::time_point t0) {
    return std::chrono::duration<double>(WallClock::now() - t0).count();
}

struct Pose {
    Vec3 p;
    Quat q;
};
inline bool isIdentity(const Quat& q) { return q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0; }
// Most poses met here are plain offsets (no turn), often of nothing: those keep the other side's rotation as it is
// (already of unit length: objects keep theirs normalised).
inline Pose operator*(const Pose& a, const Pose& b) {
    if (isIdentity(b.q)) return {b.p == Vec3{} ? a.p : a.p + a.q.rotate(b.p), a.q};
    if (isIdentity(a.q)) return {a.p + b.p, b.q};
    return {a.p + a.q.rotate(b.p), (a.q * b.q).normalized()};
}
inline Pose offset(const Vec3& p) { return {p, Quat{}}; }
inline Pose localPose(const SceneObject& o) { return {o.localPosition(), o.localRotation()}; }
inline Pose worldPose(const SceneObject& o) { return {o.position(), o.rotation()}; }

inline btVector3 toBt(const Vec3& v) { return {btScalar(v.x), btScalar(v.y), btScalar(v.z)}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btTransform toBt(const Pose& p) {
    return btTransform(btQuaternion(btScalar(p.q.x), btScalar(p.q.y), btScalar(p.q.z), btScalar(p.q.w)), toBt(p.p));
}
inline Pose fromBt(const btTransform& t) {
    btQuaternion q = t.getRotation();
    return {fromBt(t.getOrigin()), Quat(q.w(), q.x(), q.y(), q.z()).normalized()};
}

inline bool vec3(const std::vector<float>& v, Vec3& out) {
    if (v.size() != 3) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

}  // namespace physics

// An object inside a trigger, by the object's key (the order objects first took part in physics).
struct Inside {
    std::uint64_t key;
    Ref<SceneObject> object;
    bool gone = false;  // hidden before its enter was told: dropped at the next step, with no exit
};

struct ColliderRecord {
    Collider* component = nullptr;  // null once the component is gone
    SceneObject* object = nullptr;
    std::uint64_t serial = 0;  // registration order
    std::uint64_t key = 0;     // of the object
    bool active = false;       // enabled and shown
    bool refresh = false;      // re-read the shape when it next joins
    bool placed = false;       // in the world (static), in its owner's shape, or testing (trigger)
    bool dead = false;
    bool trigger = false;
    bool attending = false;  // in the list the next sync visits
    std::unique_ptr<btCollisionShape> shape;
    BodyRecord* owner = nullptr;
    // The objects from the collider's up to (not including) its owner's, or to the root, with the transform versions
    // they had when `local` was worked out: any move or re-parenting shows up as a difference.
    std::vector<std::pair<const SceneObject*, std::uint64_t>> chain;
    physics::Pose local;           // the shape's pose in its owner object's frame, or in the world when unowned
    std::uint64_t worldStamp = 0;  // unowned: its object's world stamp when the chain was last found unchanged
    std::unique_ptr<btCollisionObject> collision;  // static shape or trigger volume in the world
    bool inWorld = false;
    std::vector<btCollisionObject*> candidates;  // a trigger's broadphase pairs: what its bounding box overlaps
    bool watched = false;                        // in the list of triggers tested after each step
    std::size_t firstHit = 0, hitCount = 0;      // this step's hits, in the world's hit list
    std::vector<Inside> others;                  // collider objects inside (the trigger's side hears of these)
    std::vector<Inside> hearers;  // objects told about this trigger (collider objects and their bodies' objects)
    bool anyGone = false;         // an entry of either list is marked gone
    Ref<SceneObject> self;        // the trigger's object
};

struct BodyRecord {
    PhysicsBody* component = nullptr;
    SceneObject* object = nullptr;
    std::uint64_t key = 0;
    bool active = false;
    bool dead = false;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRecord*> solids;  // by serial
    bool shapeDirty = true;
    bool posesDirty = false;
    bool inWorld = false;
    bool kinematic = false;  // as Bullet has it
    bool keepAwake = false;
    Vec3 com;
    std::uint64_t writtenVersion = 0;
    btActionInterface* action = nullptr;
    bool actionInWorld = false;
    bool pendingVelocity = false;
    Vec3 velocity, impulse;
};

// Receiver and other point at references the trigger keeps (its object, its lists, the step's exits), which stay put
// until the next step's test.
struct Event {
    TriggerPhase phase;
    const Ref<SceneObject>* receiver;
    const Ref<SceneObject>* other;
    ColliderRecord* trigger;
    bool triggerSide;
    std::uint64_t key;
};

// An object a trigger's test found inside, before it is matched with the last step's.
struct Found {
    std::uint64_t key;
    SceneObject* object;
    bool operator<(const Found& o) const { return key < o.key; }
    bool operator==(const Found& o) const { return key == o.key; }
};

// Keeps each trigger's list of broadphase pairs up to date as Bullet's pair cache adds and removes them, so a trigger
// with nothing near it costs nothing.
struct TriggerPairs : btOverlappingPairCallback {
    std::vector<ColliderRecord*>* watch = nullptr;

    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) override;
    void* removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btDispatcher*) override;
    // Bullet's hashed pair cache removes a proxy's pairs one by one through removeOverlappingPair.
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}
};

// The exact test of a box trigger against a body made of boxes, child by child, with the answers Bullet's contact pair
// test gives through its compound algorithm (the same two bounding-box culls, then the box-box test that algorithm runs
// for each child), without making and freeing a compound algorithm, its child algorithms and their contact manifolds
// on every call. Adds the colliders of the children it touches to `hits` (not repeating the last one when past
// `from`). False, with nothing added, for a pair of another kind: Bullet's own test answers those.
bool boxesAgainstBox(btCollisionDispatcher& dispatcher, const btCollisionObject* trigger, const btCollisionObject* body,
                     std::vector<ColliderRecord*>& hits, std::size_t from);

// The step's narrow phase skips every pair with a trigger in it: triggers are tested exactly after the step instead.
void triggerNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

// An object's colliders (registration order), and its listener: when it moves they are visited at the next sync.
struct ObjectColliders final : MoveListener {
    PhysicsWorld::Impl* impl = nullptr;
    std::vector<ColliderRecord*> list;
    void worldForgotten(SceneObject& o) override;
};

// Bullet's world, with its two per-step passes over every collision object made passes over the rigid bodies only.
// A static shape or trigger is put to sleep when it joins (see settle()) and nothing in the step wakes it, so every
// active object is a body; Bullet's bounding-box pass still meets them in its own order (that of its object list),
// which decides the broadphase's tree and pair order. (A kinematic body has no mass, which Bullet counts as static:
// its list of non-static bodies leaves those out, hence a list of our own.)
class StepWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void addRigidBody(btRigidBody* body) override {
        btDiscreteDynamicsWorld::addRigidBody(body);
        bodies_.push_back(body);
    }
    void addRigidBody(btRigidBody* body, int group, int mask) override {
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        bodies_.push_back(body);
    }
    void removeRigidBody(btRigidBody* body) override {
        btDiscreteDynamicsWorld::removeRigidBody(body);
        std::erase(bodies_, body);
    }

    const std::vector<btRigidBody*>& bodies() const { return bodies_; }

    void updateAabbs() override {
        if (m_forceUpdateAllAabbs) return btDiscreteDynamicsWorld::updateAabbs();
        active_.clear();
        for (btRigidBody* b : bodies_)
            if (b->isActive()) active_.push_back(b);
        std::sort(active_.begin(), active_.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
            return a->getWorldArrayIndex() < b->getWorldArrayIndex();
        });
        for (btCollisionObject* o : active_) updateSingleAabb(o);
    }

protected:
    // Each body's own, in any order.
    void saveKinematicState(btScalar timeStep) override {
        for (btRigidBody* b : bodies_)
            if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject()) b->saveKinematicState(timeStep);
    }

private:
    std::vector<btRigidBody*> bodies_;  // in the world
    std::vector<btCollisionObject*> active_;
};

struct PhysicsWorld::Impl {
    explicit Impl(const btDefaultCollisionConstructionInfo& pools) : config(pools) {}

    TriggerPairs triggerPairs;  // outlives the broadphase, which tells it of the pairs it drops when destroyed
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld world{&dispatcher, &broadphase, &solver, &config};
    btEmptyShape empty;

    std::vector<std::unique_ptr<ColliderRecord>> colliders;  // registration order
    std::vector<std::unique_ptr<BodyRecord>> bodies;
    std::unordered_map<const SceneObject*, BodyRecord*> activeBodies;
    struct Key {
        std::uint64_t key;
        std::weak_ptr<char> watch;
    };
    std::unordered_map<const SceneObject*, Key> keys;
    std::uint64_t nextKey = 1, nextSerial = 1;
    bool ownersDirty = false;
    bool garbage = false;
    std::vector<std::unique_ptr<btCollisionShape>> retired;  // freed at the end of the sync that replaced them

    std::vector<btCollisionObject*> moved;  // what the game moved outside Bullet's own updates, this sync
    std::uint64_t fixedVersion = 0;         // one up whenever a static shape or trigger joins, leaves or moves
    // The colliders the next sync must look at: those whose object moved, that were shown, hidden or destroyed, or
    // that are not settled (on a body, not yet placed). Every other one is where it was and as it was.
    std::vector<ColliderRecord*> attention, visiting, merged;
    // Each object's listener stays where it is while the object holds it.
    std::unordered_map<const SceneObject*, std::unique_ptr<ObjectColliders>> collidersOf;
    void attend(ColliderRecord& c) {
        if (c.attending) return;
        c.attending = true;
        attention.push_back(&c);
    }
    // Whether a sync would find nothing to do for the collider (as long as its object does not move).
    static bool settled(const ColliderRecord& c) {
        if (!c.active) return !c.placed;
        return c.placed && !c.refresh && !c.owner && c.worldStamp != 0 && c.object->worldStampIfKnown() == c.worldStamp;
    }
    std::vector<ColliderRecord*> watch;         // triggers with pairs, or with objects inside at the last step
    std::vector<ColliderRecord*> bodyTriggers;  // triggers on a body: moved with it after every step
    std::vector<Event> events;
    std::vector<std::pair<int, BodyRecord*>> writeOrder;
    std::vector<ColliderRecord*> hits;
    std::vector<Found> foundOthers, foundHearers;
    std::vector<Inside> nextOthers, nextHearers;
    std::deque<Inside> left;  // the step's exits, kept for their events
    std::vector<char> entered;
    std::vector<const Inside*> lists[6];  // exits, enters, stays; the trigger's side and the other side

    Log* log = nullptr;

    std::uint64_t keyOf(SceneObject& o) {
        auto it = keys.find(&o);
        if (it != keys.end() && !it->second.watch.expired()) return it->second.key;
        std::uint64_t k = nextKey++;
        keys[&o] = {k, o.liveness().watch()};
        return k;
    }

    BodyRecord* ownerOf(const SceneObject* o) const {
        for (; o; o = o->parent()) {
            auto it = activeBodies.find(o);
            if (it != activeBodies.end()) return it->second;
        }
        return nullptr;
    }

    static const SceneObject* stopOf(const ColliderRecord& c) { return c.owner ? c.owner->object : nullptr; }

    enum class Chain { same, moved, reparented };
    // Whether the objects from the collider's up to its owner's still hang together as when `local` was worked out,
    // and whether any of them moved.
    static Chain checkChain(const ColliderRecord& c) {
        const SceneObject* o = c.object;
        bool moved = false;
        for (auto& [p, v] : c.chain) {
            if (o != p) return Chain::reparented;
            moved = moved || o->transformVersion() != v;
            o = o->parent();
        }
        if (o != stopOf(c)) return Chain::reparented;
        return moved ? Chain::moved : Chain::same;
    }

    // ---- colliders (Colliders.cpp) ----

    void computeLocal(ColliderRecord& c);
    std::unique_ptr<btCollisionShape> makeShape(ColliderRecord& c);
    void place(ColliderRecord& c);
    void unplace(ColliderRecord& c);
    void repose(ColliderRecord& c);

    // Static shapes sleep, as Bullet's own static bodies do: its step then leaves their bounding boxes alone (the game
    // updates them when it moves one) and skips their pairs with sleeping bodies.
    static void settle(btCollisionObject& o) { o.forceActivationState(ISLAND_SLEEPING); }

    // ---- bodies (Bodies.cpp) ----

    static int groupOf(const BodyRecord& b) { return b.kinematic ? physics::kKinematicGroup : physics::kDynamicGroup; }
    static int maskOf(const BodyRecord& b) { return b.kinematic ? physics::kFixedMask : physics::kAll; }

    btTransform bodyPose(const BodyRecord& b) const {
        // Most centres of mass are at their object's origin, where the offset is the object's pose as it stands.
        if (b.com == Vec3{}) return physics::toBt(physics::worldPose(*b.object));
        return physics::toBt(physics::worldPose(*b.object) * physics::offset(b.com));
    }

    void create(BodyRecord& b);
    void applyMaterial(BodyRecord& b);
    void updateMass(BodyRecord& b);
    // A body's action (its vehicle) runs while the body is in the world and dynamic: a frozen vehicle needs no
    // suspension, and Bullet's wheel friction has nothing to solve between two immovable bodies.
    void syncAction(BodyRecord& b);
    void removeBody(BodyRecord& b);
    void addBody(BodyRecord& b);
    void rebuildShape(BodyRecord& b);
    void updatePoses(BodyRecord& b);
    void placeAt(BodyRecord& b, const btTransform& t);
    void stopMotion(BodyRecord& b);
    void wake(BodyRecord& b);
    // Out of the world, change mass and flags, back in: Bullet keeps its caches right only that way.
    void applyKinematic(BodyRecord& b);
    void join(BodyRecord& b);
    void leave(BodyRecord& b);
};

}  // namespace qv
