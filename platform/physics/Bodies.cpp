// Rigid bodies: the component, its Bullet body (shape, mass, kinematic flag, action) and the vehicle layer's access.
#include "physics/PhysicsImpl.h"

#include "physics/PhysicsAccess.h"

namespace qv {

using namespace physics;

// The record outlives its component: it is only marked dead here, and the next sync erases it once
// the colliders have let go of it.
PhysicsBody::~PhysicsBody() {
    if (world_ && record_) {
        auto& m = world_->impl();
        BodyRecord& b = *record_;
        auto it = m.activeBodies.find(b.object);
        // Another body on the same object may hold the entry, so it goes only if it is this
        // record's.
        if (it != m.activeBodies.end() && it->second == &b) m.activeBodies.erase(it);
        // Has to come before the action is cleared below, as leaving takes that action out of the
        // Bullet world by its pointer.
        if (b.inWorld) m.leave(b);
        b.component = nullptr;
        b.dead = true;
        b.active = false;
        b.action = nullptr;
        m.ownersDirty = true;
        m.garbage = true;
    }
}

// The record is made the first time and reused afterwards. The Bullet body is not touched here:
// the next sync creates it if needed and joins it to the world.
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
    // emplace keeps an entry that is already there, so a second body on one object does not take
    // over the first one's colliders.
    m.activeBodies.emplace(&object(), record_);
    m.ownersDirty = true;
}

// The Bullet body stays in the world until the next sync sees the record inactive and calls
// leave().
void PhysicsBody::onDisable() {
    if (!record_) return;
    auto& m = world_->impl();
    record_->active = false;
    auto it = m.activeBodies.find(&object());
    if (it != m.activeBodies.end() && it->second == record_) m.activeBodies.erase(it);
    m.ownersDirty = true;
}

// True also means that record_->body exists, since sync creates the body before join() sets the
// flag; the accessors below rely on it.
bool PhysicsBody::inWorld() const { return record_ && record_->inWorld; }

Vec3 PhysicsBody::velocity() const { return inWorld() ? fromBt(record_->body->getLinearVelocity()) : Vec3{}; }

Vec3 PhysicsBody::angularVelocity() const { return inWorld() ? fromBt(record_->body->getAngularVelocity()) : Vec3{}; }

// In the world this acts at once and wakes the body; a kinematic one ignores it. Outside, the last
// value set waits for join(), which drops it if the body is kinematic by then.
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

// Outside the world impulses add up, unlike velocities: two of (0, 1, 0) are applied by join() as
// one of (0, 2, 0).
void PhysicsBody::addImpulse(const Vec3& impulse) {
    if (inWorld()) {
        if (record_->kinematic) return;
        record_->body->applyCentralImpulse(toBt(impulse));
        record_->body->activate(true);
    } else if (record_) {
        record_->impulse += impulse;
    }
}

// ---- the Bullet body ----

void PhysicsWorld::Impl::create(BodyRecord& b) {
    b.compound = std::make_unique<btCompoundShape>();
    // Mass 1 and the empty shape only fill in until rebuildShape(), which the dirty flag below
    // brings on. There is no motion state: placeAt() writes poses and writeBack() reads them
    // straight from the body.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &empty, btVector3(1, 1, 1));
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b);
    // Matches the flags of a new Bullet body, so sync notices a kinematic component as a
    // difference and runs applyKinematic().
    b.kinematic = false;
    b.shapeDirty = true;
}

void PhysicsWorld::Impl::applyMaterial(BodyRecord& b) {
    PhysicsBody& c = *b.component;
    b.body->setFriction(btScalar(c.friction));
    b.body->setRestitution(btScalar(c.restitution));
    b.body->setDamping(btScalar(c.linearDamping), btScalar(c.angularDamping));
}

void PhysicsWorld::Impl::updateMass(BodyRecord& b) {
    if (b.kinematic) {
        b.body->setMassProps(0, btVector3(0, 0, 0));
    } else {
        // Bullet takes mass 0 as immovable, so a dynamic body gets at least a thousandth.
        btScalar mass = btScalar(std::max(b.component->mass, 1e-3));
        // The fallback for a body without solids: a solid sphere's 2/5 m r² at radius 1.
        btVector3 inertia(mass * btScalar(0.4), mass * btScalar(0.4), mass * btScalar(0.4));
        const auto& box = b.component->inertiaSize;
        // Three numbers override the shape's own inertia. Mass 12 and size 2, 1, 4 give (1 + 16, 4
        // + 16, 4 + 1) = (17, 20, 5).
        if (box.size() == 3) {
            const btScalar x = box[0], y = box[1], z = box[2];  // a solid box's, as Bullet works out a shape's bounds
            inertia = btVector3(y * y + z * z, x * x + z * z, x * x + y * y) * (mass / btScalar(12));
        } else if (!b.solids.empty()) {
            b.compound->calculateLocalInertia(mass, inertia);
        }
        b.body->setMassProps(mass, inertia);
    }
    // setMassProps changes only the local inertia; the world-space tensor has to be worked out
    // again from it.
    b.body->updateInertiaTensor();
}

// A body's action (its vehicle) runs while the body is in the world and dynamic: a frozen vehicle needs no
// suspension, and Bullet's wheel friction has nothing to solve between two immovable bodies.
void PhysicsWorld::Impl::syncAction(BodyRecord& b) {
    // Acting only on a difference lets sync call this every step without adding the action twice.
    bool want = b.action && b.inWorld && !b.kinematic;
    if (want == b.actionInWorld) return;
    if (want) world.addAction(b.action);
    else world.removeAction(b.action);
    b.actionInWorld = want;
}

// Leaves inWorld alone: leave() clears it, while applyKinematic() relies on it staying set until
// the body is back.
void PhysicsWorld::Impl::removeBody(BodyRecord& b) {
    if (b.actionInWorld) {
        world.removeAction(b.action);
        b.actionInWorld = false;
    }
    world.removeRigidBody(b.body.get());
}

// Group and mask are fixed on adding, so b.kinematic must be up to date before this call.
void PhysicsWorld::Impl::addBody(BodyRecord& b) { world.addRigidBody(b.body.get(), groupOf(b), maskOf(b)); }

void PhysicsWorld::Impl::rebuildShape(BodyRecord& b) {
    bool wasIn = b.inWorld;
    // The action may stay in the world here, as no step runs before the body is back.
    if (wasIn) world.removeRigidBody(b.body.get());
    while (b.compound->getNumChildShapes() > 0)
        b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    // Bullet turns a body about its origin, so the shapes are shifted to put the centre of mass
    // there: with com (0, -0.5, 0) a shape at the object's origin lands at (0, 0.5, 0).
    for (auto* c : b.solids) b.compound->addChildShape(toBt(offset(-b.com) * c->local), c->shape.get());
    b.body->setCollisionShape(b.solids.empty() ? static_cast<btCollisionShape*>(&empty) : b.compound.get());
    // Needs the finished compound, from which the inertia may be taken.
    updateMass(b);
    if (wasIn) addBody(b);
    b.shapeDirty = false;
    b.posesDirty = false;
}

// For shapes that moved while the set stayed the same. Child i is solids[i] because any change to
// solids sets shapeDirty, and sync then rebuilds instead. The bounds are recalculated once, after
// the last child.
void PhysicsWorld::Impl::updatePoses(BodyRecord& b) {
    for (int i = 0; i < static_cast<int>(b.solids.size()); ++i)
        b.compound->updateChildTransform(i, toBt(offset(-b.com) * b.solids[i]->local), false);
    b.compound->recalculateLocalAabb();
    if (b.inWorld) moved.push_back(b.body.get());
    b.posesDirty = false;
}

void PhysicsWorld::Impl::placeAt(BodyRecord& b, const btTransform& t) {
    b.body->setWorldTransform(t);
    // Bullet derives a kinematic body's velocity from the gap between these two transforms;
    // setting both makes this a teleport without speed.
    b.body->setInterpolationWorldTransform(t);
    // Keeps sync from taking this placement for a move by the game.
    b.writtenVersion = b.object->transformVersion();
}

void PhysicsWorld::Impl::stopMotion(BodyRecord& b) {
    btVector3 zero(0, 0, 0);
    b.body->setLinearVelocity(zero);
    b.body->setAngularVelocity(zero);
    b.body->setInterpolationLinearVelocity(zero);
    b.body->setInterpolationAngularVelocity(zero);
    b.body->clearForces();
}

void PhysicsWorld::Impl::wake(BodyRecord& b) {
    // Forced, because a plain setActivationState would not replace DISABLE_DEACTIVATION once
    // keepAwake is turned off.
    b.body->forceActivationState(b.kinematic || b.keepAwake ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    b.body->setDeactivationTime(0);
}

// Out of the world, change mass and flags, back in: Bullet keeps its caches right only that way.
void PhysicsWorld::Impl::applyKinematic(BodyRecord& b) {
    bool wasIn = b.inWorld;
    if (wasIn) removeBody(b);
    b.kinematic = b.component->kinematic;
    int flags = b.body->getCollisionFlags();
    b.body->setCollisionFlags(b.kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT
                                          : flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    // This and the group chosen in addBody() both read the flag set above, so the order matters.
    updateMass(b);
    stopMotion(b);  // a kinematic body's velocity was made up from the game's moves
    placeAt(b, bodyPose(b));
    wake(b);
    if (wasIn) {
        addBody(b);
        // removeBody() took the action out; it returns only if the body is now dynamic.
        syncAction(b);
    }
}

// Old motion is cleared first, then the stored velocity is set and the impulse added on top:
// velocity (2, 0, 0) and impulse (0, 10, 0) at mass 5 start the body at (2, 2, 0).
void PhysicsWorld::Impl::join(BodyRecord& b) {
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

void PhysicsWorld::Impl::leave(BodyRecord& b) {
    if (!b.inWorld) return;
    removeBody(b);
    b.inWorld = false;
}

// ---- for the vehicle layer ----

btDiscreteDynamicsWorld& PhysicsAccess::dynamicsWorld(PhysicsWorld& world) { return world.impl().world; }

// A reference to the live counter, so a holder can compare it with a remembered value for as long
// as the world exists.
const std::uint64_t& PhysicsAccess::fixedShapesVersion(PhysicsWorld& world) { return world.impl().fixedVersion; }

const std::vector<btRigidBody*>& PhysicsAccess::bodies(PhysicsWorld& world) { return world.impl().world.bodies(); }

// Null until the first sync after the component was enabled has created the body.
btRigidBody* PhysicsAccess::rigidBody(const PhysicsBody& body) {
    return body.record_ ? body.record_->body.get() : nullptr;
}

// The pointer is not owned, so dropAction() has to run before the action is destroyed. Null
// detaches the present one.
void PhysicsAccess::setAction(PhysicsBody& body, btActionInterface* action) {
    if (!body.record_ || !body.world_) return;
    BodyRecord& b = *body.record_;
    auto& w = body.world_->impl().world;
    // The old action must leave while b.action still points to it.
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

// For a kinematic body this is the speed Bullet worked out from the game's moves.
Vec3 PhysicsAccess::movedVelocity(const PhysicsBody& body) {
    return body.inWorld() ? fromBt(body.record_->body->getInterpolationLinearVelocity()) : Vec3{};
}

void PhysicsAccess::setKeepAwake(PhysicsBody& body, bool on) {
    if (!body.record_) return;
    BodyRecord& b = *body.record_;
    // Remembered in the record, so a body outside the world gets it from wake() when it joins.
    b.keepAwake = on;
    if (b.inWorld) body.world_->impl().wake(b);
}

}  // namespace qv
