// Scene objects: name, tag, shown flag, transform, hierarchy, components, scene walks.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"

namespace qv {

class Engine;
class SceneObject;

// Hears when an object's world position and rotation stop being known: it, or an object above it, moved or changed
// parent. Physics listens on the objects that hold colliders, so its step looks only at what moved.
class MoveListener {
public:
    virtual void worldForgotten(SceneObject& o) = 0;

protected:
    ~MoveListener() = default;
};

class SceneObject {
public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(const std::string& t) const { return tag_ == t; }
    std::string path() const;  // "Parent/Child"

    // Shown flag of the object itself, and whether it and all its parents are shown.
    bool shown() const { return shown_; }
    bool shownInHierarchy() const { return activeInHierarchy_; }
    void setShown(bool on);

    // Transform. World values derive from the parent chain.
    const Vec3& localPosition() const { return localPos_; }
    const Quat& localRotation() const {
        if (lastTurns_) applyTurns();
        return localRot_;
    }
    void setLocalPosition(const Vec3& p) {
        localPos_ = p;
        moved();
    }
    void setLocalRotation(const Quat& q) {
        dropTurns();
        localRot_ = q.normalized();
        moved();
    }
    // The local rotation times `q`, normalised: setLocalRotation(localRotation() * q) with the same result, but the
    // sum is put off until the rotation is next read, so a prop that spins where nothing looks costs next to nothing.
    void turnLocal(const Quat& q) {
        if (lastTurns_ && sameBits(q, lastTurn_) && lastTurns_ < UINT32_MAX) {
            ++lastTurns_;
            moved();
        } else {
            startTurns(q);
        }
    }
    Vec3 position() const {
        if (!worldKnown_) workOutWorld();
        return worldPos_;
    }
    Quat rotation() const {
        if (!worldKnown_) workOutWorld();
        return worldRot_;
    }
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    void rotate(const Vec3& localAxis, double degrees);  // about one of the object's own axes
    Vec3 right() const { return rotation().rotate(Vec3::right()); }
    Vec3 up() const { return rotation().rotate(Vec3::up()); }
    Vec3 forward() const { return rotation().rotate(Vec3::forward()); }
    Vec3 toWorld(const Vec3& localPoint) const { return position() + rotation().rotate(localPoint); }
    std::uint64_t transformVersion() const { return transformVersion_; }
    // Changes each time the world position and rotation are worked out again: while it stays the same, neither this
    // object nor any above it has moved or changed parent. worldStampIfKnown() is 0 when they are not known now.
    std::uint64_t worldStamp() const {
        if (!worldKnown_) workOutWorld();
        return worldStamp_;
    }
    std::uint64_t worldStampIfKnown() const { return worldKnown_ ? worldStamp_ : 0; }
    // One listener an object (it outlives the object); told once each time known world values are forgotten.
    void setMoveListener(MoveListener* l) { moveListener_ = l; }

    // Hierarchy. Attaching keeps the world position and rotation unless told otherwise.
    SceneObject* parent() const { return parent_; }
    void setParent(SceneObject* parent, bool keepWorld = true);
    const std::vector<SceneObject*>& children() const { return children_; }
    SceneObject* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    SceneObject* findChild(const std::string& name) const;

    // Components.
    template <class T>
    T* get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T, class... A>
    T& add(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        c->template noteHooksOf<T>();
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    Component* attach(std::unique_ptr<Component> c);  // runs onCreate/onEnable when the object is shown
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* component(const std::string& typeName) const;

    void keepAcrossLoads() { keep_ = true; }
    bool keptAcrossLoads() const { return keep_; }
    bool destroyed() const { return destroyRequested_; }
    Engine& engine() const { return *engine_; }
    Liveness& liveness() { return alive_; }

private:
    friend class Engine;
    friend class SceneLoader;
    void refreshActive(bool parentActive);
    // A move of this object: a new transform version, and the world values of it and everything below it are
    // worked out again when next asked for.
    void moved() {
        ++transformVersion_;
        forgetWorld();
    }
    void forgetWorld() {
        if (!worldKnown_) return;  // nothing below it is known either
        worldKnown_ = false;
        if (moveListener_) moveListener_->worldForgotten(*this);
        for (auto* k : children_) k->forgetWorld();
    }
    void workOutWorld() const;
    void applyTurns() const;
    void startTurns(const Quat& q);
    void dropTurns() {
        earlierTurns_.clear();
        lastTurns_ = 0;
    }
    static bool sameBits(const Quat& a, const Quat& b) {  // a -0 is not a 0 here
        using Bits = std::array<std::uint64_t, 4>;
        // The builtin, as the web build's standard library has no std::bit_cast.
        const Bits x = __builtin_bit_cast(Bits, a), y = __builtin_bit_cast(Bits, b);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
    }
    void activate();
    void deactivate();

    Engine* engine_;
    std::string name_;
    std::string tag_;
    bool shown_ = true;
    bool activeInHierarchy_ = false;  // set once the object is placed in the world
    bool inWorld_ = false;
    bool keep_ = false;
    bool destroyRequested_ = false;
    Vec3 localPos_;
    mutable Quat localRot_;
    // Turns put off: localRot_ is still to be multiplied by each earlier run's turn (and normalised) that many times,
    // in turn, then by lastTurn_ lastTurns_ times. No earlier runs without a last one.
    struct Turns {
        Quat q;
        std::uint32_t times;
    };
    mutable std::vector<Turns> earlierTurns_;
    mutable Quat lastTurn_;
    mutable std::uint32_t lastTurns_ = 0;
    std::uint64_t transformVersion_ = 0;
    // The world position and rotation, kept until this object or one above it moves. Known only while its parent's
    // are known.
    mutable Vec3 worldPos_;
    mutable Quat worldRot_;
    mutable bool worldKnown_ = false;
    mutable std::uint64_t worldStamp_ = 0;
    std::size_t worldIndex_ = 0;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Liveness alive_;
    MoveListener* moveListener_ = nullptr;
    unsigned char componentsLack_ = 0;  // hooks every component has turned out to lack; cleared when one is added
};

// Walks of the scene in its order, depth first: an object, then its children's trees, then its next sibling. The
// visitor may return a Walk: `skip` leaves the object's children out, `stop` ends the walk (a void visitor goes
// everywhere). Both return false when the walk was stopped.
enum class Walk { into, skip, stop };

template <class Visit>
bool eachInTrees(const std::vector<SceneObject*>& list, Visit&& visit) {
    for (SceneObject* o : list) {
        Walk w = Walk::into;
        if constexpr (std::is_void_v<decltype(visit(*o))>) visit(*o);
        else w = visit(*o);
        if (w == Walk::stop) return false;
        if (w == Walk::into && !eachInTrees(o->children(), visit)) return false;
    }
    return true;
}

// The objects below `o`, not `o` itself.
template <class Visit>
bool eachDescendant(const SceneObject& o, Visit&& visit) {
    return eachInTrees(o.children(), visit);
}

}  // namespace qv
