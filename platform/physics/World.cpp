// The physics world: its construction, the fixed step, bringing the game's changes into Bullet and writing bodies back.
#include "physics/PhysicsImpl.h"

namespace qv {

using namespace physics;

namespace {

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

// In registration order. The list is mostly two runs already in order (the colliders kept from the last sync, then
// those whose objects moved since, in the order the game moved them): those are merged rather than sorted.
void sortBySerial(std::vector<ColliderRecord*>& v, std::vector<ColliderRecord*>& scratch) {
    auto before = [](const ColliderRecord* a, const ColliderRecord* b) { return a->serial < b->serial; };
    auto second = std::is_sorted_until(v.begin(), v.end(), before);
    if (second == v.end()) return;
    if (std::is_sorted(second, v.end(), before)) {
        scratch.clear();
        std::merge(v.begin(), second, second, v.end(), std::back_inserter(scratch), before);
        v.swap(scratch);
    } else {
        std::sort(v.begin(), v.end(), before);
    }
}

}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>(poolsFor(engine))) {
    impl_->log = &engine.log();
    impl_->triggerPairs.watch = &impl_->watch;
    impl_->dispatcher.setNearCallback(triggerNearCallback);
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

void PhysicsWorld::fixedStep(double dt) {
    sync();
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->beforePhysicsStep(dt);
    auto t0 = WallClock::now();
    impl_->world.stepSimulation(btScalar(dt), 0);
    bulletSeconds_ += secondsSince(t0);
    ++steps_;
    writeBack();
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->afterPhysicsStep();
    testTriggers();
    dispatchEvents();
}

// Brings into Bullet what the game changed since the last step.
void PhysicsWorld::sync() {
    auto& m = *impl_;
    auto visit = [&m](ColliderRecord& c) {
        if (!c.active) {
            if (c.placed) m.unplace(c);
            return;
        }
        if (c.refresh) {
            if (c.placed) m.unplace(c);
            c.refresh = false;
        }
        if (!c.placed) {
            m.place(c);
            return;
        }
        // An unowned collider whose object's world stamp is as it was has nothing above it that moved or changed
        // parent.
        if (!c.owner && !m.ownersDirty && c.worldStamp != 0 && c.object->worldStampIfKnown() == c.worldStamp) return;
        // Only a re-parenting or a body joining or leaving can change which body a collider belongs to.
        Impl::Chain chain = Impl::checkChain(c);
        if ((m.ownersDirty || chain == Impl::Chain::reparented) && m.ownerOf(c.object) != c.owner) {
            m.unplace(c);
            m.place(c);
        } else if (chain != Impl::Chain::same) {
            m.repose(c);
        }
        c.worldStamp = c.owner ? 0 : c.object->worldStamp();
    };
    // Every collider when the bodies changed (any may have changed owner), else only those that asked; in
    // registration order either way.
    auto& todo = m.visiting;
    todo.swap(m.attention);
    m.attention.clear();
    for (ColliderRecord* c : todo) c->attending = false;
    if (m.ownersDirty) {
        todo.clear();
        for (auto& up : m.colliders) todo.push_back(up.get());
    } else {
        sortBySerial(todo, m.merged);
    }
    for (ColliderRecord* c : todo) {
        visit(*c);
        if (!Impl::settled(*c)) m.attend(*c);
    }
    todo.clear();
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
        for (auto& up : m.colliders) {
            if (!up->dead) continue;
            auto it = m.collidersOf.find(up->object);
            if (it == m.collidersOf.end()) continue;
            std::erase_if(it->second->list, dead);
            if (!it->second->list.empty()) continue;
            // An object that lives on without colliders stops telling its moves to the listener about to go.
            auto key = m.keys.find(up->object);
            if (key != m.keys.end() && !key->second.watch.expired()) up->object->setMoveListener(nullptr);
            m.collidersOf.erase(it);
        }
        std::erase_if(m.attention, dead);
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

}  // namespace qv
