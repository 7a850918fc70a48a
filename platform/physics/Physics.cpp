#include "physics/Physics.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneObject.h"
#include "physics/PhysicsAccess.h"

namespace qv {

namespace {

constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kAll = btBroadphaseProxy::AllFilter;
// Static and kinematic shapes never need to meet each other.
constexpr int kFixedMask = kAll ^ kStaticGroup ^ kKinematicGroup;
// User index of a trigger's collision object: its broadphase pairs are overlap candidates, never contacts.
constexpr int kTriggerMark = 0x7f1e;

bool isTrigger(const btCollisionObject* o) { return o->getUserIndex() == kTriggerMark; }

using WallClock = std::chrono::steady_clock;
double secondsSince(WallClock::time_point t0) { return std::chrono::duration<double>(WallClock::now() - t0).count(); }

struct Pose {
    Vec3 p;
    Quat q;
};
bool isIdentity(const Quat& q) { return q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0; }
// Most poses met here are plain offsets (no turn), often of nothing: those keep the other side's rotation as it is
// (already of unit length: objects keep theirs normalised).
Pose operator*(const Pose& a, const Pose& b) {
    if (isIdentity(b.q)) return {b.p == Vec3{} ? a.p : a.p + a.q.rotate(b.p), a.q};
    if (isIdentity(a.q)) return {a.p + b.p, b.q};
    return {a.p + a.q.rotate(b.p), (a.q * b.q).normalized()};
}
Pose offset(const Vec3& p) { return {p, Quat{}}; }
Pose localPose(const SceneObject& o) { return {o.localPosition(), o.localRotation()}; }
Pose worldPose(const SceneObject& o) { return {o.position(), o.rotation()}; }

btVector3 toBt(const Vec3& v) { return {btScalar(v.x), btScalar(v.y), btScalar(v.z)}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btTransform toBt(const Pose& p) {
    return btTransform(btQuaternion(btScalar(p.q.x), btScalar(p.q.y), btScalar(p.q.z), btScalar(p.q.w)), toBt(p.p));
}
Pose fromBt(const btTransform& t) {
    btQuaternion q = t.getRotation();
    return {fromBt(t.getOrigin()), Quat(q.w(), q.x(), q.y(), q.z()).normalized()};
}

bool vec3(const std::vector<float>& v, Vec3& out) {
    if (v.size() != 3) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

}  // namespace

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
    std::unique_ptr<btCollisionShape> shape;
    BodyRecord* owner = nullptr;
    // The objects from the collider's up to (not including) its owner's, or to the root, with the transform versions
    // they had when `local` was worked out: any move or re-parenting shows up as a difference.
    std::vector<std::pair<const SceneObject*, std::uint64_t>> chain;
    Pose local;                    // the shape's pose in its owner object's frame, or in the world when unowned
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

namespace {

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

// Collects the colliders that truly overlap a trigger: touching or penetrating contacts only.
struct TriggerHits : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    std::vector<ColliderRecord*>* hits = nullptr;
    std::size_t from = 0;  // this trigger's hits start here

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() > 0) return 0;
        bool firstIsSelf = w0->getCollisionObject() == self;
        const btCollisionObjectWrapper* other = firstIsSelf ? w1 : w0;
        int index = firstIsSelf ? i1 : i0;
        const btCollisionShape* s = other->getCollisionShape();
        if (s->isCompound()) {
            auto* compound = static_cast<const btCompoundShape*>(s);
            if (index < 0 || index >= compound->getNumChildShapes()) return 0;
            s = compound->getChildShape(index);
        }
        auto* rec = static_cast<ColliderRecord*>(s->getUserPointer());
        // A box meets another at up to four points: one hit each is enough.
        if (rec && (hits->size() == from || hits->back() != rec)) hits->push_back(rec);
        return 0;
    }
};

// The step's narrow phase skips every pair with a trigger in it: triggers are tested exactly after the step instead.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    if (isTrigger(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject)) ||
        isTrigger(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject)))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Keeps each trigger's list of broadphase pairs up to date as Bullet's pair cache adds and removes them, so a trigger
// with nothing near it costs nothing.
struct TriggerPairs : btOverlappingPairCallback {
    std::vector<ColliderRecord*>* watch = nullptr;

    // The trigger of a pair (null if it has none) and the other object. Two triggers never make a pair.
    static ColliderRecord* split(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btCollisionObject*& other) {
        auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
        if (isTrigger(b)) std::swap(a, b);
        other = b;
        return isTrigger(a) ? static_cast<ColliderRecord*>(a->getUserPointer()) : nullptr;
    }
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) override {
        btCollisionObject* other = nullptr;
        ColliderRecord* t = split(p0, p1, other);
        if (!t) return nullptr;
        t->candidates.push_back(other);
        if (!t->watched) {
            t->watched = true;
            watch->push_back(t);
        }
        return nullptr;
    }
    void* removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btDispatcher*) override {
        btCollisionObject* other = nullptr;
        ColliderRecord* t = split(p0, p1, other);
        if (!t) return nullptr;
        auto& c = t->candidates;
        auto it = std::find(c.begin(), c.end(), other);
        if (it != c.end()) c.erase(it);
        return nullptr;
    }
    // Bullet's hashed pair cache removes a proxy's pairs one by one through removeOverlappingPair.
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}
};

void sortUnique(std::vector<Found>& v) {
    if (v.size() < 2) return;
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

bool sameKeys(const std::vector<Inside>& before, const std::vector<Found>& now) {
    if (before.size() != now.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (before[i].key != now[i].key) return false;
    return true;
}

// Bullet's pools hold the contact manifolds and collision algorithms of pairs of touching shapes; every pair has a
// body in it. Its defaults (4,096 of each, about 4 MB filled in at start) are far more than a level needs: they are
// sized for the scene that first brings physics in, and Bullet takes from the heap past that.
btDefaultCollisionConstructionInfo poolsFor(const Engine& engine) {
    int bodies = 0;
    engine.forEachObject([&](SceneObject& o) {
        for (auto& c : o.components())
            if (dynamic_cast<const PhysicsBody*>(c.get())) ++bodies;
    });
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 32 + 4 * bodies;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 32 + 4 * bodies;
    return info;
}

}  // namespace

struct PhysicsWorld::Impl {
    explicit Impl(const btDefaultCollisionConstructionInfo& pools) : config(pools) {}

    TriggerPairs triggerPairs;  // outlives the broadphase, which tells it of the pairs it drops when destroyed
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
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

    std::vector<btCollisionObject*> moved;      // what the game moved outside Bullet's own updates, this sync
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

    void computeLocal(ColliderRecord& c) {
        c.chain.clear();
        Pose rel;
        const SceneObject* stop = stopOf(c);
        for (const SceneObject* o = c.object; o && o != stop; o = o->parent()) {
            c.chain.emplace_back(o, o->transformVersion());
            rel = localPose(*o) * rel;
        }
        Vec3 center;
        vec3(c.component->center, center);
        c.local = rel * offset(center);
    }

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

    std::unique_ptr<btCollisionShape> makeShape(ColliderRecord& c) {
        Collider& comp = *c.component;
        std::unique_ptr<btCollisionShape> s;
        std::string where = std::string(comp.typeName()) + " on '" + c.object->path() + "': ";
        Vec3 center;
        if (!vec3(comp.center, center)) log->error(where + "center must be [x, y, z]");
        if (auto* box = dynamic_cast<CollisionBox*>(&comp)) {
            Vec3 size{1, 1, 1};
            if (!vec3(box->size, size)) log->error(where + "size must be [x, y, z]");
            btVector3 half(btScalar(std::max(std::abs(size.x) * 0.5, 0.005)),
                           btScalar(std::max(std::abs(size.y) * 0.5, 0.005)),
                           btScalar(std::max(std::abs(size.z) * 0.5, 0.005)));
            auto b = std::make_unique<btBoxShape>(half);
            btScalar smallest = std::min({half.x(), half.y(), half.z()});
            if (smallest < btScalar(0.08)) b->setMargin(smallest * btScalar(0.5));
            s = std::move(b);
        } else if (auto* sphere = dynamic_cast<CollisionSphere*>(&comp)) {
            s = std::make_unique<btSphereShape>(btScalar(std::max(std::abs(sphere->radius), 0.005)));
        } else {
            s = std::make_unique<btSphereShape>(btScalar(0.005));
        }
        s->setUserPointer(&c);
        return s;
    }

    void place(ColliderRecord& c) {
        c.trigger = c.component->trigger;
        if (c.shape) retired.push_back(std::move(c.shape));
        c.shape = makeShape(c);
        c.owner = ownerOf(c.object);
        computeLocal(c);
        if (c.trigger) {
            if (!c.collision) c.collision = std::make_unique<btCollisionObject>();
            c.collision->setCollisionShape(c.shape.get());
            // Static to Bullet (no island of its own); moved by the game or with its body like any static shape.
            c.collision->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                           btCollisionObject::CF_STATIC_OBJECT);
            c.collision->setUserIndex(kTriggerMark);
            c.collision->setUserPointer(&c);
            c.collision->setWorldTransform(toBt(c.owner ? worldPose(*c.owner->object) * c.local : c.local));
            // A static trigger sees only colliders that belong to a body; a trigger on a body also sees static ones.
            world.addCollisionObject(c.collision.get(), kTriggerGroup,
                                     kDynamicGroup | kKinematicGroup | (c.owner ? kStaticGroup : 0));
            settle(*c.collision);
            c.inWorld = true;
            if (c.owner) bodyTriggers.push_back(&c);
        } else if (c.owner) {
            auto& s = c.owner->solids;
            s.insert(std::upper_bound(s.begin(), s.end(), &c,
                                      [](const ColliderRecord* a, const ColliderRecord* b) {
                                          return a->serial < b->serial;
                                      }),
                     &c);
            c.owner->shapeDirty = true;
        } else {
            if (!c.collision) c.collision = std::make_unique<btCollisionObject>();
            c.collision->setCollisionShape(c.shape.get());
            c.collision->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            c.collision->setUserIndex(-1);  // it may have been a trigger
            c.collision->setUserPointer(nullptr);
            c.collision->setFriction(btScalar(0.8));
            c.collision->setWorldTransform(toBt(c.local));
            world.addCollisionObject(c.collision.get(), kStaticGroup, kFixedMask);
            settle(*c.collision);
            c.inWorld = true;
        }
        c.placed = true;
    }

    // Static shapes sleep, as Bullet's own static bodies do: its step then leaves their bounding boxes alone (the game
    // updates them when it moves one) and skips their pairs with sleeping bodies.
    static void settle(btCollisionObject& o) { o.forceActivationState(ISLAND_SLEEPING); }

    void unplace(ColliderRecord& c) {
        if (c.inWorld) {
            world.removeCollisionObject(c.collision.get());
            c.inWorld = false;
        }
        if (c.trigger && c.owner)
            bodyTriggers.erase(std::remove(bodyTriggers.begin(), bodyTriggers.end(), &c), bodyTriggers.end());
        if (c.owner && !c.trigger) {
            auto& s = c.owner->solids;
            s.erase(std::remove(s.begin(), s.end(), &c), s.end());
            c.owner->shapeDirty = true;
        }
        c.owner = nullptr;
        c.placed = false;
    }

    void repose(ColliderRecord& c) {
        computeLocal(c);
        if (c.trigger && c.owner) return;  // moved with its body after the step
        if (c.owner) {
            c.owner->posesDirty = true;
        } else if (c.inWorld) {
            c.collision->setWorldTransform(toBt(c.local));
            moved.push_back(c.collision.get());
        }
    }

    // ---- bodies ----

    static int groupOf(const BodyRecord& b) { return b.kinematic ? kKinematicGroup : kDynamicGroup; }
    static int maskOf(const BodyRecord& b) { return b.kinematic ? kFixedMask : kAll; }

    btTransform bodyPose(const BodyRecord& b) const { return toBt(worldPose(*b.object) * offset(b.com)); }

    void create(BodyRecord& b) {
        b.compound = std::make_unique<btCompoundShape>();
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &empty, btVector3(1, 1, 1));
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b);
        b.kinematic = false;
        b.shapeDirty = true;
    }

    void applyMaterial(BodyRecord& b) {
        PhysicsBody& c = *b.component;
        b.body->setFriction(btScalar(c.friction));
        b.body->setRestitution(btScalar(c.restitution));
        b.body->setDamping(btScalar(c.linearDamping), btScalar(c.angularDamping));
    }

    void updateMass(BodyRecord& b) {
        if (b.kinematic) {
            b.body->setMassProps(0, btVector3(0, 0, 0));
        } else {
            btScalar mass = btScalar(std::max(b.component->mass, 1e-3));
            btVector3 inertia(mass * btScalar(0.4), mass * btScalar(0.4), mass * btScalar(0.4));
            if (!b.solids.empty()) b.compound->calculateLocalInertia(mass, inertia);
            b.body->setMassProps(mass, inertia);
        }
        b.body->updateInertiaTensor();
    }

    // A body's action (its vehicle) runs while the body is in the world and dynamic: a frozen vehicle needs no
    // suspension, and Bullet's wheel friction has nothing to solve between two immovable bodies.
    void syncAction(BodyRecord& b) {
        bool want = b.action && b.inWorld && !b.kinematic;
        if (want == b.actionInWorld) return;
        if (want) world.addAction(b.action);
        else world.removeAction(b.action);
        b.actionInWorld = want;
    }

    void removeBody(BodyRecord& b) {
        if (b.actionInWorld) {
            world.removeAction(b.action);
            b.actionInWorld = false;
        }
        world.removeRigidBody(b.body.get());
    }
    void addBody(BodyRecord& b) { world.addRigidBody(b.body.get(), groupOf(b), maskOf(b)); }

    void rebuildShape(BodyRecord& b) {
        bool wasIn = b.inWorld;
        if (wasIn) world.removeRigidBody(b.body.get());
        while (b.compound->getNumChildShapes() > 0)
            b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
        for (auto* c : b.solids) b.compound->addChildShape(toBt(offset(-b.com) * c->local), c->shape.get());
        b.body->setCollisionShape(b.solids.empty() ? static_cast<btCollisionShape*>(&empty) : b.compound.get());
        updateMass(b);
        if (wasIn) addBody(b);
        b.shapeDirty = false;
        b.posesDirty = false;
    }

    void updatePoses(BodyRecord& b) {
        for (int i = 0; i < static_cast<int>(b.solids.size()); ++i)
            b.compound->updateChildTransform(i, toBt(offset(-b.com) * b.solids[i]->local), false);
        b.compound->recalculateLocalAabb();
        if (b.inWorld) moved.push_back(b.body.get());
        b.posesDirty = false;
    }

    void placeAt(BodyRecord& b, const btTransform& t) {
        b.body->setWorldTransform(t);
        b.body->setInterpolationWorldTransform(t);
        b.writtenVersion = b.object->transformVersion();
    }

    void stopMotion(BodyRecord& b) {
        btVector3 zero(0, 0, 0);
        b.body->setLinearVelocity(zero);
        b.body->setAngularVelocity(zero);
        b.body->setInterpolationLinearVelocity(zero);
        b.body->setInterpolationAngularVelocity(zero);
        b.body->clearForces();
    }

    void wake(BodyRecord& b) {
        b.body->forceActivationState(b.kinematic || b.keepAwake ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        b.body->setDeactivationTime(0);
    }

    // Out of the world, change mass and flags, back in: Bullet keeps its caches right only that way.
    void applyKinematic(BodyRecord& b) {
        bool wasIn = b.inWorld;
        if (wasIn) removeBody(b);
        b.kinematic = b.component->kinematic;
        int flags = b.body->getCollisionFlags();
        b.body->setCollisionFlags(b.kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT
                                              : flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        updateMass(b);
        stopMotion(b);  // a kinematic body's velocity was made up from the game's moves
        placeAt(b, bodyPose(b));
        wake(b);
        if (wasIn) {
            addBody(b);
            syncAction(b);
        }
    }

    void join(BodyRecord& b) {
        applyMaterial(b);
        placeAt(b, bodyPose(b));
        stopMotion(b);
        if (b.pendingVelocity && !b.kinematic) b.body->setLinearVelocity(toBt(b.velocity));
        if (!b.kinematic) b.body->applyCentralImpulse(toBt(b.impulse));
        b.pendingVelocity = false;
        b.impulse = {};
        wake(b);
        addBody(b);
        b.inWorld = true;
    }

    void leave(BodyRecord& b) {
        if (!b.inWorld) return;
        removeBody(b);
        b.inWorld = false;
    }
};

// ---- components ----

Collider::~Collider() {
    if (world_ && record_) {
        auto& m = world_->impl();
        ColliderRecord& c = *record_;
        c.component = nullptr;
        c.dead = true;
        c.active = false;
        if (c.inWorld) {
            m.world.removeCollisionObject(c.collision.get());
            c.inWorld = false;
        }
        m.garbage = true;
    }
}

void Collider::onEnable() {
    if (!world_) {
        world_ = &engineOf(*this).system<PhysicsWorld>();
        auto& m = world_->impl();
        auto rec = std::make_unique<ColliderRecord>();
        rec->component = this;
        rec->object = &object();
        rec->serial = m.nextSerial++;
        rec->key = m.keyOf(object());
        rec->self = &object();
        record_ = rec.get();
        m.colliders.push_back(std::move(rec));
    }
    record_->active = true;
    record_->refresh = true;
}

void Collider::onDisable() {
    if (record_) record_->active = false;
}

PhysicsBody::~PhysicsBody() {
    if (world_ && record_) {
        auto& m = world_->impl();
        BodyRecord& b = *record_;
        auto it = m.activeBodies.find(b.object);
        if (it != m.activeBodies.end() && it->second == &b) m.activeBodies.erase(it);
        if (b.inWorld) m.leave(b);
        b.component = nullptr;
        b.dead = true;
        b.active = false;
        b.action = nullptr;
        m.ownersDirty = true;
        m.garbage = true;
    }
}

void PhysicsBody::onEnable() {
    if (!world_) {
        world_ = &engineOf(*this).system<PhysicsWorld>();
        auto& m = world_->impl();
        auto rec = std::make_unique<BodyRecord>();
        rec->component = this;
        rec->object = &object();
        rec->key = m.keyOf(object());
        record_ = rec.get();
        m.bodies.push_back(std::move(rec));
    }
    auto& m = world_->impl();
    record_->active = true;
    m.activeBodies.emplace(&object(), record_);
    m.ownersDirty = true;
}

void PhysicsBody::onDisable() {
    if (!record_) return;
    auto& m = world_->impl();
    record_->active = false;
    auto it = m.activeBodies.find(&object());
    if (it != m.activeBodies.end() && it->second == record_) m.activeBodies.erase(it);
    m.ownersDirty = true;
}

bool PhysicsBody::inWorld() const { return record_ && record_->inWorld; }

Vec3 PhysicsBody::velocity() const { return inWorld() ? fromBt(record_->body->getLinearVelocity()) : Vec3{}; }

Vec3 PhysicsBody::angularVelocity() const { return inWorld() ? fromBt(record_->body->getAngularVelocity()) : Vec3{}; }

void PhysicsBody::setVelocity(const Vec3& v) {
    if (inWorld()) {
        if (record_->kinematic) return;
        record_->body->setLinearVelocity(toBt(v));
        record_->body->activate(true);
    } else if (record_) {
        record_->pendingVelocity = true;
        record_->velocity = v;
    }
}

void PhysicsBody::stopMoving() {
    if (!inWorld() || record_->kinematic) return;
    record_->body->setLinearVelocity(btVector3(0, 0, 0));
    record_->body->setAngularVelocity(btVector3(0, 0, 0));
    record_->body->clearForces();
    record_->body->activate(true);
}

void PhysicsBody::addImpulse(const Vec3& impulse) {
    if (inWorld()) {
        if (record_->kinematic) return;
        record_->body->applyCentralImpulse(toBt(impulse));
        record_->body->activate(true);
    } else if (record_) {
        record_->impulse += impulse;
    }
}

// ---- the world ----

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>(poolsFor(engine))) {
    impl_->log = &engine.log();
    impl_->triggerPairs.watch = &impl_->watch;
    impl_->dispatcher.setNearCallback(nearCallback);
    impl_->broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&impl_->triggerPairs);
    impl_->world.setGravity(btVector3(0, btScalar(-9.81), 0));
    impl_->world.setForceUpdateAllAabbs(false);  // only moving things each step; see settle()
}

PhysicsWorld::~PhysicsWorld() {
    auto& m = *impl_;
    for (auto& b : m.bodies) {
        if (b->inWorld) m.leave(*b);
        if (b->component) {
            b->component->world_ = nullptr;
            b->component->record_ = nullptr;
        }
    }
    for (auto& c : m.colliders) {
        if (c->inWorld) m.world.removeCollisionObject(c->collision.get());
        if (c->component) {
            c->component->world_ = nullptr;
            c->component->record_ = nullptr;
        }
    }
}

Vec3 PhysicsWorld::gravity() const { return fromBt(impl_->world.getGravity()); }
void PhysicsWorld::setGravity(const Vec3& g) { impl_->world.setGravity(toBt(g)); }

void PhysicsWorld::addStepListener(StepListener* l) { listeners_.push_back(l); }
void PhysicsWorld::removeStepListener(StepListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

std::vector<SceneObject*> PhysicsWorld::inside(const Collider& trigger) const {
    std::vector<SceneObject*> out;
    if (trigger.record_)
        for (auto& i : trigger.record_->others)
            if (auto* o = i.object.get(); o && !i.gone) out.push_back(o);
    return out;
}

void PhysicsWorld::fixedStep(double dt) {
    sync();
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->beforePhysicsStep(dt);
    auto t0 = WallClock::now();
    impl_->world.stepSimulation(btScalar(dt), 0);
    bulletSeconds_ += secondsSince(t0);
    ++steps_;
    writeBack();
    testTriggers();
    dispatchEvents();
}

// Brings into Bullet what the game changed since the last step.
void PhysicsWorld::sync() {
    auto& m = *impl_;
    for (auto& up : m.colliders) {
        ColliderRecord& c = *up;
        if (!c.active) {
            if (c.placed) m.unplace(c);
            continue;
        }
        if (c.refresh) {
            if (c.placed) m.unplace(c);
            c.refresh = false;
        }
        if (!c.placed) {
            m.place(c);
            continue;
        }
        // An unowned collider whose object's world stamp is as it was has nothing above it that moved or changed
        // parent.
        if (!c.owner && !m.ownersDirty && c.worldStamp != 0 && c.object->worldStampIfKnown() == c.worldStamp) continue;
        // Only a re-parenting or a body joining or leaving can change which body a collider belongs to.
        Impl::Chain chain = Impl::checkChain(c);
        if ((m.ownersDirty || chain == Impl::Chain::reparented) && m.ownerOf(c.object) != c.owner) {
            m.unplace(c);
            m.place(c);
        } else if (chain != Impl::Chain::same) {
            m.repose(c);
        }
        c.worldStamp = c.owner ? 0 : c.object->worldStamp();
    }
    m.ownersDirty = false;

    for (auto& up : m.bodies) {
        BodyRecord& b = *up;
        if (b.dead) continue;
        if (!b.active) {
            m.leave(b);
            continue;
        }
        Vec3 com;
        vec3(b.component->centerOfMass, com);
        const bool comMoved = !(com == b.com);
        if (comMoved) {
            b.com = com;
            b.shapeDirty = true;
        }
        if (!b.body) m.create(b);
        if (b.shapeDirty) m.rebuildShape(b);
        else if (b.posesDirty) m.updatePoses(b);
        if (b.component->kinematic != b.kinematic) m.applyKinematic(b);
        if (!b.inWorld) {
            m.join(b);
        } else if (b.kinematic) {
            // Held where its object is: a parent's move or a new centre of mass moves it too.
            if (b.object->transformVersion() != b.writtenVersion || b.object->parent() || comMoved) {
                b.body->setWorldTransform(m.bodyPose(b));
                b.writtenVersion = b.object->transformVersion();
            }
        } else if (b.object->transformVersion() != b.writtenVersion) {
            m.placeAt(b, m.bodyPose(b));  // the game moved it: teleport, keep its motion
            b.body->activate(true);
        }
        m.syncAction(b);
    }

    // Bullet's part: its broadphase follows the shapes the game moved.
    auto t0 = WallClock::now();
    for (btCollisionObject* o : m.moved)
        if (o->getBroadphaseHandle()) m.world.updateSingleAabb(o);
    m.moved.clear();
    bulletSeconds_ += secondsSince(t0);

    if (m.garbage) {
        // Dead colliders were taken out above and their bodies rebuilt, so their shapes can go now.
        auto dead = [](const ColliderRecord* c) { return c->dead; };
        std::erase_if(m.watch, dead);
        std::erase_if(m.bodyTriggers, dead);
        m.colliders.erase(std::remove_if(m.colliders.begin(), m.colliders.end(),
                                         [](const std::unique_ptr<ColliderRecord>& c) { return c->dead; }),
                          m.colliders.end());
        m.bodies.erase(std::remove_if(m.bodies.begin(), m.bodies.end(),
                                      [](const std::unique_ptr<BodyRecord>& b) { return b->dead; }),
                       m.bodies.end());
        std::erase_if(m.keys, [](const auto& kv) { return kv.second.watch.expired(); });
        m.garbage = false;
    }
    m.retired.clear();
}

void PhysicsWorld::writeBack() {
    // Parents before children: a child's local transform is worked out from its parent's new place.
    auto& order = impl_->writeOrder;
    order.clear();
    for (auto& up : impl_->bodies) {
        BodyRecord& b = *up;
        if (!b.active || !b.inWorld || b.kinematic) continue;
        int depth = 0;
        for (const SceneObject* o = b.object->parent(); o; o = o->parent()) ++depth;
        order.emplace_back(depth, &b);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [depth, bp] : order) {
        BodyRecord& b = *bp;
        Pose p = fromBt(b.body->getWorldTransform()) * offset(-b.com);
        b.object->setPosition(p.p);
        b.object->setRotation(p.q);
        b.writtenVersion = b.object->transformVersion();
    }
}

void PhysicsWorld::testTriggers() {
    auto& m = *impl_;
    m.events.clear();

    // Bullet's part: bring the bounding boxes of what moved in the step up to date (the broadphase pairs then cover
    // where everything is now), and test each trigger's pairs exactly.
    auto t0 = WallClock::now();
    for (auto& up : m.bodies) {
        BodyRecord& b = *up;
        if (b.active && b.inWorld && !b.kinematic && b.body->isActive()) m.world.updateSingleAabb(b.body.get());
    }
    for (ColliderRecord* t : m.bodyTriggers) {
        if (!t->owner->inWorld) continue;
        t->collision->setWorldTransform(
            toBt(fromBt(t->owner->body->getWorldTransform()) * offset(-t->owner->com) * t->local));
        m.world.updateSingleAabb(t->collision.get());
    }
    // In joining order; the list stays sorted from step to step but for the triggers that just got a pair, so an
    // insertion sort does it in about one pass.
    for (std::size_t i = 1; i < m.watch.size(); ++i) {
        ColliderRecord* t = m.watch[i];
        std::size_t j = i;
        for (; j > 0 && m.watch[j - 1]->serial > t->serial; --j) m.watch[j] = m.watch[j - 1];
        m.watch[j] = t;
    }
    m.hits.clear();
    for (ColliderRecord* t : m.watch) {
        t->firstHit = m.hits.size();
        // A trigger that left, or stopped being a trigger, has no pairs but still owes its exits.
        bool testing = t->trigger && t->active && t->placed && (!t->owner || t->owner->inWorld);
        if (testing) {
            TriggerHits cb;
            cb.self = t->collision.get();
            cb.hits = &m.hits;
            cb.from = t->firstHit;
            const btCollisionObject* ownBody = t->owner ? t->owner->body.get() : nullptr;
            for (btCollisionObject* o : t->candidates)
                if (o != ownBody) m.world.contactPairTest(t->collision.get(), o, cb);
        }
        t->hitCount = m.hits.size() - t->firstHit;
    }
    bulletSeconds_ += secondsSince(t0);

    // Exits, then enters, then stays; within each, both sides merged by key, the trigger's side first on a tie.
    auto emit = [&](TriggerPhase phase, ColliderRecord& t, const std::vector<const Inside*>& mine,
                    const std::vector<const Inside*>& theirs) {
        std::size_t i = 0, j = 0;
        while (i < mine.size() || j < theirs.size()) {
            if (j >= theirs.size() || (i < mine.size() && mine[i]->key <= theirs[j]->key)) {
                m.events.push_back({phase, &t.self, &mine[i]->object, &t, true, mine[i]->key});
                ++i;
            } else {
                m.events.push_back({phase, &theirs[j]->object, &t.self, &t, false, theirs[j]->key});
                ++j;
            }
        }
    };
    // Matches the last step's list with what was found now: the new list keeps the references of those still
    // inside and takes new ones for those that came in.
    auto match = [&](std::vector<Inside>& before, const std::vector<Found>& now, std::vector<Inside>& next,
                     std::vector<const Inside*>& exits, std::vector<const Inside*>& enters,
                     std::vector<const Inside*>& stays) {
        next.clear();
        std::size_t firstExit = m.left.size();
        auto& entered = m.entered;
        entered.clear();
        std::size_t i = 0, j = 0;
        while (i < before.size() || j < now.size()) {
            if (j >= now.size() || (i < before.size() && before[i].key < now[j].key)) {
                m.left.push_back(std::move(before[i++]));
            } else if (i >= before.size() || now[j].key < before[i].key) {
                next.push_back({now[j].key, Ref<SceneObject>(now[j].object)});
                entered.push_back(1);
                ++j;
            } else {
                next.push_back(std::move(before[i++]));
                entered.push_back(0);
                ++j;
            }
        }
        for (std::size_t k = firstExit; k < m.left.size(); ++k) exits.push_back(&m.left[k]);
        for (std::size_t k = 0; k < next.size(); ++k) (entered[k] ? enters : stays).push_back(&next[k]);
        before.swap(next);
    };

    m.left.clear();
    for (ColliderRecord* tp : m.watch) {
        ColliderRecord& t = *tp;
        if (t.anyGone) {
            std::erase_if(t.others, [](const Inside& x) { return x.gone; });
            std::erase_if(t.hearers, [](const Inside& x) { return x.gone; });
            t.anyGone = false;
        }
        if (t.hitCount == 0 && t.others.empty() && t.hearers.empty()) continue;
        if (t.hitCount == 1 && t.others.size() == 1 && t.hearers.size() == 1) {
            // The usual case: one collider's object, not on a child of its body, still in the zone.
            ColliderRecord* c = m.hits[t.firstHit];
            if (!c->dead && c->active && !c->trigger && t.others[0].key == c->key && t.hearers[0].key == c->key &&
                (!c->owner || c->owner->object == c->object)) {
                m.events.push_back({TriggerPhase::stay, &t.self, &t.others[0].object, &t, true, c->key});
                m.events.push_back({TriggerPhase::stay, &t.hearers[0].object, &t.self, &t, false, c->key});
                continue;
            }
        }
        m.foundOthers.clear();
        m.foundHearers.clear();
        for (std::size_t h = t.firstHit; h < t.firstHit + t.hitCount; ++h) {
            ColliderRecord* c = m.hits[h];
            if (c->dead || !c->active || c->trigger) continue;
            m.foundOthers.push_back({c->key, c->object});
            m.foundHearers.push_back({c->key, c->object});
            if (c->owner && c->owner->object != c->object) m.foundHearers.push_back({c->owner->key, c->owner->object});
        }
        sortUnique(m.foundOthers);
        sortUnique(m.foundHearers);
        for (auto& l : m.lists) l.clear();
        auto& [exitsA, exitsB, entersA, entersB, staysA, staysB] = m.lists;
        if (sameKeys(t.others, m.foundOthers) && sameKeys(t.hearers, m.foundHearers)) {
            // Everyone stays: the lists stand as they are.
            for (auto& x : t.others) staysA.push_back(&x);
            for (auto& x : t.hearers) staysB.push_back(&x);
        } else {
            match(t.others, m.foundOthers, m.nextOthers, exitsA, entersA, staysA);
            match(t.hearers, m.foundHearers, m.nextHearers, exitsB, entersB, staysB);
        }
        emit(TriggerPhase::exit, t, exitsA, exitsB);
        emit(TriggerPhase::enter, t, entersA, entersB);
        emit(TriggerPhase::stay, t, staysA, staysB);
    }
    // Triggers with nothing near and nobody inside drop out until a pair brings them back.
    std::erase_if(m.watch, [](ColliderRecord* t) {
        if (!t->candidates.empty() || !t->others.empty() || !t->hearers.empty()) return false;
        t->watched = false;
        return true;
    });
}

void PhysicsWorld::dispatchEvents() {
    auto& m = *impl_;
    for (std::size_t i = 0; i < m.events.size(); ++i) {
        Event& e = m.events[i];
        SceneObject* r = e.receiver->get();
        SceneObject* o = e.other->get();
        if (!r || !o || !r->shownInHierarchy()) continue;
        if (e.phase != TriggerPhase::exit && !o->shownInHierarchy()) {
            // Hidden by an earlier script in this step: no enter now, and so no exit later.
            if (e.phase == TriggerPhase::enter) {
                for (auto& x : e.triggerSide ? e.trigger->others : e.trigger->hearers)
                    if (x.key == e.key) x.gone = true;
                e.trigger->anyGone = true;
            }
            continue;
        }
        engine_.dispatchTrigger(*r, *o, e.phase);
    }
    m.events.clear();
}

// ---- for the vehicle layer ----

btDiscreteDynamicsWorld& PhysicsAccess::dynamicsWorld(PhysicsWorld& world) { return world.impl().world; }

btRigidBody* PhysicsAccess::rigidBody(const PhysicsBody& body) {
    return body.record_ ? body.record_->body.get() : nullptr;
}

void PhysicsAccess::setAction(PhysicsBody& body, btActionInterface* action) {
    if (!body.record_ || !body.world_) return;
    BodyRecord& b = *body.record_;
    auto& w = body.world_->impl().world;
    if (b.actionInWorld) {
        w.removeAction(b.action);
        b.actionInWorld = false;
    }
    b.action = action;
    body.world_->impl().syncAction(b);
}

void PhysicsAccess::dropAction(PhysicsWorld& world, btActionInterface* action) {
    if (!action) return;
    auto& m = world.impl();
    for (auto& b : m.bodies) {
        if (b->action != action) continue;
        if (b->actionInWorld) m.world.removeAction(action);
        b->actionInWorld = false;
        b->action = nullptr;
    }
}

Vec3 PhysicsAccess::movedVelocity(const PhysicsBody& body) {
    return body.inWorld() ? fromBt(body.record_->body->getInterpolationLinearVelocity()) : Vec3{};
}

void PhysicsAccess::setKeepAwake(PhysicsBody& body, bool on) {
    if (!body.record_) return;
    BodyRecord& b = *body.record_;
    b.keepAwake = on;
    if (b.inWorld) body.world_->impl().wake(b);
}

}  // namespace qv
