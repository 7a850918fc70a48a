// Triggers: which colliders each trigger overlaps after a step, and the enter, stay and exit calls that follow.
#include "physics/PhysicsImpl.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>

namespace qv {

using namespace physics;

namespace {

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

// The trigger of a pair (null if it has none) and the other object. Two triggers never make a pair.
ColliderRecord* splitPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btCollisionObject*& other) {
    auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (isTrigger(b)) std::swap(a, b);
    other = b;
    return isTrigger(a) ? static_cast<ColliderRecord*>(a->getUserPointer()) : nullptr;
}

void sortUnique(std::vector<Found>& v) {
    if (v.size() < 2) return;
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Whether box-box contact points came out, and at a touching or penetrating distance.
struct Touching : btDiscreteCollisionDetectorInterface::Result {
    bool touching = false;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (!(depth > 0)) touching = true;
    }
};

// Ground made of triangles (a terrain): Bullet reports a contact with it on the triangle it makes for the test, a
// shape of the moment that belongs to no collider, so a trigger never hears of it and testing it would change nothing.
bool onlyTriangles(const btCollisionShape* s) {
    if (s->isConcave()) return true;
    if (!s->isCompound()) return false;
    auto* c = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < c->getNumChildShapes(); ++i)
        if (!c->getChildShape(i)->isConcave()) return false;
    return true;
}

bool sameKeys(const std::vector<Inside>& before, const std::vector<Found>& now) {
    if (before.size() != now.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (before[i].key != now[i].key) return false;
    return true;
}

}  // namespace

bool boxesAgainstBox(btCollisionDispatcher& dispatcher, const btCollisionObject* trigger, const btCollisionObject* body,
                     std::vector<ColliderRecord*>& hits, std::size_t from) {
    const btCollisionShape* ts = trigger->getCollisionShape();
    const btCollisionShape* bs = body->getCollisionShape();
    if (ts->getShapeType() != BOX_SHAPE_PROXYTYPE || !bs->isCompound()) return false;
    auto* compound = static_cast<const btCompoundShape*>(bs);
    const int n = compound->getNumChildShapes();
    if (!compound->getDynamicAabbTree()) return false;
    const btCompoundShapeChild* children = const_cast<btCompoundShape*>(compound)->getChildList();
    for (int i = 0; i < n; ++i)
        if (children[i].m_childShape->getShapeType() != BOX_SHAPE_PROXYTYPE || !children[i].m_node) return false;
    if (n == 0) return true;

    const btTransform& bodyAt = body->getWorldTransform();
    const btTransform& triggerAt = trigger->getWorldTransform();
    // The trigger's box in the body's frame, against each child's box in its tree; then in the world.
    btVector3 localMin, localMax, worldMin, worldMax;
    const btTransform inBody = bodyAt.inverse() * triggerAt;
    ts->getAabb(inBody, localMin, localMax);
    const btDbvtVolume bounds = btDbvtVolume::FromMM(localMin, localMax);
    ts->getAabb(triggerAt, worldMin, worldMax);
    // Bullet's box-box test keeps no contacts for a pair it need not collide (both asleep, say).
    if (!dispatcher.needsCollision(body, trigger)) return true;
    for (int i = 0; i < n; ++i) {
        const btCompoundShapeChild& child = children[i];
        if (!Intersect(child.m_node->volume, bounds)) continue;
        const btTransform childAt = bodyAt * child.m_transform;
        btVector3 childMin, childMax;
        child.m_childShape->getAabb(childAt, childMin, childMax);
        if (!TestAabbAgainstAabb2(childMin, childMax, worldMin, worldMax)) continue;
        btBoxBoxDetector detector(static_cast<const btBoxShape*>(child.m_childShape),
                                  static_cast<const btBoxShape*>(ts));
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
        input.m_transformA = childAt;
        input.m_transformB = triggerAt;
        Touching result;
        detector.getClosestPoints(input, result, nullptr);
        auto* rec = static_cast<ColliderRecord*>(child.m_childShape->getUserPointer());
        if (result.touching && rec && (hits.size() == from || hits.back() != rec)) hits.push_back(rec);
    }
    return true;
}

void triggerNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    if (isTrigger(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject)) ||
        isTrigger(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject)))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

btBroadphasePair* TriggerPairs::addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) {
    btCollisionObject* other = nullptr;
    ColliderRecord* t = splitPair(p0, p1, other);
    if (!t) return nullptr;
    t->candidates.push_back(other);
    if (!t->watched) {
        t->watched = true;
        watch->push_back(t);
    }
    return nullptr;
}

void* TriggerPairs::removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btDispatcher*) {
    btCollisionObject* other = nullptr;
    ColliderRecord* t = splitPair(p0, p1, other);
    if (!t) return nullptr;
    auto& c = t->candidates;
    auto it = std::find(c.begin(), c.end(), other);
    if (it != c.end()) c.erase(it);
    return nullptr;
}
// Bullet's hashed pair cache removes a proxy's pairs one by one through removeOverlappingPair.

std::vector<SceneObject*> PhysicsWorld::inside(const Collider& trigger) const {
    std::vector<SceneObject*> out;
    if (trigger.record_)
        for (auto& i : trigger.record_->others)
            if (auto* o = i.object.get(); o && !i.gone) out.push_back(o);
    return out;
}

std::size_t PhysicsWorld::candidatesOf(const Collider& trigger) const {
    return trigger.record_ ? trigger.record_->candidates.size() : 0;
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
            for (btCollisionObject* o : t->candidates) {
                if (o == ownBody || onlyTriangles(o->getCollisionShape())) continue;
                if (!boxesAgainstBox(m.dispatcher, t->collision.get(), o, m.hits, t->firstHit))
                    m.world.contactPairTest(t->collision.get(), o, cb);
            }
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

}  // namespace qv
