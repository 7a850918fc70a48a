// Scene objects: name, tag, shown flag, transform, hierarchy and components.
#include "core/SceneObject.h"

#include <algorithm>

#include "core/Engine.h"

namespace qv {

// Keeps an object's place in the hierarchy, its local and world pose, and the life cycle of its
// components. World poses are worked out from the parent only when needed, and local turns are
// collected as runs that are applied at that point. Changes of parent or shown flag go through
// refreshActive, which compares the new active state with the old and, on a change, runs the
// component hooks and passes the state down to the children.
SceneObject::SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

std::string SceneObject::path() const { return parent_ ? parent_->path() + "/" + name_ : name_; }

void SceneObject::workOutWorld() const {
    // The same sums as parent position + parent rotation x local position, and parent rotation x local rotation
    // normalised, at every level from the root down.
    if (lastTurns_) applyTurns();
    if (parent_) {
        // A parent whose pose is already known ends the climb, so only the stale ancestors are
        // worked out again.
        if (!parent_->worldKnown_) parent_->workOutWorld();
        worldPos_ = parent_->worldPos_ + parent_->worldRot_.rotate(localPos_);
        worldRot_ = (parent_->worldRot_ * localRot_).normalized();
    } else {
        worldPos_ = localPos_;
        worldRot_ = localRot_;
    }
    worldKnown_ = true;
    ++worldStamp_;
}

void SceneObject::applyTurns() const {
    // One turn at a time, as each would have been made: the rounding is the same as turning at once.
    for (const Turns& t : earlierTurns_)
        for (std::uint32_t i = 0; i < t.times; ++i) localRot_ = (localRot_ * t.q).normalized();
    // Earlier runs go first because rotations do not commute. The count ends at 0, which tells
    // workOutWorld that nothing is pending.
    for (; lastTurns_ > 0; --lastTurns_) localRot_ = (localRot_ * lastTurn_).normalized();
    earlierTurns_.clear();
}

void SceneObject::startTurns(const Quat& q) {
    // A turn not the same as the last starts a run. A new game speed starts one, so runs are few.
    if (lastTurns_) {
        // Three turns by one rotation and then one by another leave {first, 3} here and a count of
        // 1 for the second. With 16 runs stored, everything pending is folded into localRot_
        // instead, so the list stays bounded.
        if (earlierTurns_.size() >= 16) applyTurns();
        else earlierTurns_.push_back({lastTurn_, lastTurns_});
    }
    lastTurn_ = q;
    lastTurns_ = 1;
    moved();
}

void SceneObject::setPosition(const Vec3& p) {
    // Undoes the parent's pose: under an unrotated parent at (10, 0, 0), world (12, 0, 0) becomes
    // local (2, 0, 0).
    localPos_ = parent_ ? parent_->rotation().inverse().rotate(p - parent_->position()) : p;
    moved();
}

void SceneObject::setRotation(const Quat& q) {
    // Pending turns belong to the old rotation; left in place, they would be applied on top of the
    // new one.
    dropTurns();
    localRot_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized();
    moved();
}

void SceneObject::rotate(const Vec3& localAxis, double degrees) {
    // Spinning props turn by the same few angles about the same few axes every frame: their turns are kept.
    struct Turn {
        bool used = false;
        Vec3 axis;
        double degrees = 0;
        Quat q;
    };
    // Shared by all objects on the thread. A hit needs exactly equal axis and degrees; a miss
    // overwrites the four slots in rotation.
    thread_local Turn kept[4];
    thread_local unsigned next = 0;
    const Quat* q = nullptr;
    for (const Turn& t : kept)
        if (t.used && t.degrees == degrees && t.axis == localAxis) q = &t.q;
    if (!q) {
        Turn& t = kept[next++ % 4];
        t = {true, localAxis, degrees, Quat::axisAngle(localAxis, degrees)};
        q = &t.q;
    }
    turnLocal(*q);
}

// Looks at direct children only; the first of several with the same name wins.
SceneObject* SceneObject::findChild(const std::string& name) const {
    for (auto* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

Component* SceneObject::component(const std::string& typeName) const {
    for (auto& c : components_)
        if (typeName == c->typeName()) return c.get();
    return nullptr;
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    for (auto* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a loop
    // The world pose has to be read while the old parent is still linked, since the new local pose
    // is derived from it. Without keepWorld the local values stay and the object moves with its
    // new parent.
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else if (inWorld_) {
        auto& roots = engine_->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    }
    forgetWorld();  // before it leaves: known values below an unknown parent would go unnoticed
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    else if (inWorld_) engine_->roots_.push_back(this);
    if (keepWorld) {
        setPosition(worldPos);
        setRotation(worldRot);
    }
    moved();
    // Comes last because it can run hooks, which should find the links and pose already settled.
    if (inWorld_) refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::setShown(bool on) {
    if (on == shown_) return;
    shown_ = on;
    if (inWorld_) refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::refreshActive(bool parentActive) {
    bool now = parentActive && shown_ && inWorld_ && !destroyRequested_;
    // An unchanged state stops here, so a hidden child's subtree is not visited when its parent is
    // shown.
    if (now == activeInHierarchy_) return;
    Engine::DestroyHold hold(*engine_);
    // Set before the hooks run, so that they see the new state and activate can notice if one of
    // them reverses it.
    activeInHierarchy_ = now;
    if (now) activate();
    else deactivate();
}

void SceneObject::activate() {
    for (auto& c : components_) engine_->relist(c.get());
    // Every onCreate comes before the first onEnable in this object. Indexing with a fresh size
    // check allows for a hook attaching components, which may reallocate the vector.
    for (std::size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
        Component* c = components_[i].get();
        if (!c->created_) {
            c->created_ = true;
            engine_->guard(c, "onCreate", [c] { c->onCreate(); });
        }
    }
    for (std::size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
        Component* c = components_[i].get();
        // enabledHookRan_ pairs each onEnable with one onDisable, and started_ keeps a reactivated
        // component from being queued for its start again.
        if (c->enabled_ && !c->enabledHookRan_) {
            c->enabledHookRan_ = true;
            engine_->guard(c, "onEnable", [c] { c->onEnable(); });
            if (!c->started_) engine_->queueStart(c);
        }
    }
    // Hooks can reparent children, so the loop walks a copy and skips those that have since left.
    auto kids = children_;
    for (auto* k : kids)
        if (activeInHierarchy_ && k->parent_ == this) k->refreshActive(true);
}

void SceneObject::deactivate() {
    for (auto& c : components_) engine_->relist(c.get());
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->enabledHookRan_) {
            c->enabledHookRan_ = false;
            engine_->guard(c, "onDisable", [c] { c->onDisable(); });
        }
        // Sequences end even on components whose onEnable never ran.
        c->endSequences();
    }
    auto kids = children_;
    for (auto* k : kids)
        if (k->parent_ == this) k->refreshActive(false);
}

Component* SceneObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    Engine::DestroyHold hold(*engine_);
    raw->object_ = this;
    raw->engine_ = engine_;
    components_.push_back(std::move(c));
    componentsLack_ = 0;
    engine_->registerComponent(raw);
    // On an inactive object the hooks wait for activate, which finds created_ still false.
    if (activeInHierarchy_) {
        raw->created_ = true;
        engine_->guard(raw, "onCreate", [raw] { raw->onCreate(); });
        // Checked again because onCreate may have hidden the object, or hidden and reshown it, in
        // which case activate has already run onEnable.
        if (raw->enabled_ && activeInHierarchy_ && !raw->enabledHookRan_) {
            raw->enabledHookRan_ = true;
            engine_->guard(raw, "onEnable", [raw] { raw->onEnable(); });
            engine_->queueStart(raw);
        }
    }
    return raw;
}

}  // namespace qv
