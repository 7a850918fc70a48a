// Colliders: the components, and how their shapes are made and placed in the world or in their body's shape.
#include "physics/PhysicsImpl.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>

namespace qv {

using namespace physics;

// A shape standing on its own leaves Bullet at once. One inside a body's compound stays there
// until sync unplaces it, which is why the record, the shape's owner, is only marked dead.
Collider::~Collider() {
    if (world_ && record_) {
        auto& m = world_->impl();
        ColliderRecord& c = *record_;
        c.component = nullptr;
        c.dead = true;
        c.active = false;
        m.attend(c);
        if (c.inWorld) {
            ++m.fixedVersion;
            m.world.removeCollisionObject(c.collision.get());
            // Keeps unplace() from removing the object a second time.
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
        // Serials follow the order of registration, and the solids of a body are sorted by them.
        // The key belongs to the object, so its colliders share one.
        rec->serial = m.nextSerial++;
        rec->key = m.keyOf(object());
        rec->self = &object();
        record_ = rec.get();
        m.colliders.push_back(std::move(rec));
        m.collidersOf[&object()].push_back(record_);
        object().setMoveListener(&m.moves);
    }
    record_->active = true;
    // Has sync make the shape anew, picking up settings changed while the collider was off.
    record_->refresh = true;
    world_->impl().attend(*record_);
}

// Only marks the record; the shape stays in Bullet until sync unplaces it.
void Collider::onDisable() {
    if (!record_) return;
    record_->active = false;
    world_->impl().attend(*record_);
}

void ColliderMoves::worldForgotten(SceneObject& o) {
    auto it = impl->collidersOf.find(&o);
    if (it == impl->collidersOf.end()) return;
    for (ColliderRecord* c : it->second) impl->attend(*c);
}

// ---- placing shapes ----

void PhysicsWorld::Impl::computeLocal(ColliderRecord& c) {
    // Multiplies the local poses from the collider's object up to its owner, which is left out, or
    // to the root. Unowned and unturned, an object at (1, 0, 0) under a parent at (0, 2, 0) with
    // center (0, 0, 3) gives (1, 2, 3). On the body's own object only the center remains.
    c.chain.clear();
    Pose rel;
    const SceneObject* stop = stopOf(c);
    for (const SceneObject* o = c.object; o && o != stop; o = o->parent()) {
        // The versions let checkChain() tell later whether any of these objects moved.
        c.chain.emplace_back(o, o->transformVersion());
        rel = localPose(*o) * rel;
    }
    Vec3 center;
    // A center without three numbers leaves the offset at zero; makeShape() reports it.
    vec3(c.component->center, center);
    c.local = rel * offset(center);
}

namespace {

// A heightfield keeps a pointer to its heights: this one owns a copy, so the component may change (or go) freely.
// Bullet centres a heightfield on the middle of its height range; the compound puts it back where its points are.
class TerrainShape : public btCompoundShape {
public:
    TerrainShape(const CollisionTerrain& t, float low, float high) : btCompoundShape(false, 1), heights_(t.heights) {
        field_ = std::make_unique<btHeightfieldTerrainShape>(t.columns, t.rows(), heights_.data(), btScalar(low),
                                                             btScalar(high), 1, false);
        // Bullet spaces the points one unit apart, so each axis is stretched by size over the
        // number of gaps: 11 columns across 50 give 5.
        field_->setLocalScaling(
            btVector3(btScalar(t.size[0] / (t.columns - 1)), 1, btScalar(t.size[1] / (t.rows() - 1))));
        btTransform at;
        at.setIdentity();
        // Heights from 2 to 6 are centred on 0 by Bullet, so the child is raised by 4.
        at.setOrigin(btVector3(0, btScalar((low + high) / 2), 0));
        addChildShape(at, field_.get());
    }

private:
    std::vector<float> heights_;
    std::unique_ptr<btHeightfieldTerrainShape> field_;
};

std::unique_ptr<btCollisionShape> terrainShape(const CollisionTerrain& t, const std::string& where, Log& log) {
    // Written as !(x > 0) so that NaN is refused too. The tiny sphere returned on bad data means
    // place() still gets a shape.
    if (t.size.size() != 2 || !(t.size[0] > 0) || !(t.size[1] > 0) || !t.valid()) {
        log.error(where + "needs size [x, z] above 0 and at least 2 x 2 heights, columns to a row");
        return std::make_unique<btSphereShape>(btScalar(0.005));
    }
    auto [low, high] = std::minmax_element(t.heights.begin(), t.heights.end());
    // A level field would have no height range; at 3 throughout it gets 3 to 3.01.
    return std::make_unique<TerrainShape>(t, *low, std::max(*high, *low + 0.01f));
}

}  // namespace

// x and z count from the middle of the field. Outside it, or with unusable data, the result is 0.
double CollisionTerrain::heightAt(double x, double z) const {
    if (!valid() || size.size() != 2) return 0;
    const double dx = size[0] / (columns - 1), dz = size[1] / (rows() - 1);
    const double u = (x + size[0] / 2) / dx, w = (z + size[1] / 2) / dz;
    if (u < 0 || w < 0 || u > columns - 1 || w > rows() - 1) return 0;
    // The far edge belongs to the last cell: with 11 columns, u = 10 gives i = 9 and fu = 1, so
    // h(i + 1, j) stays within the row.
    const int i = std::min(static_cast<int>(u), columns - 2), j = std::min(static_cast<int>(w), rows() - 2);
    const double fu = u - i, fw = w - j;
    auto h = [&](int a, int b) { return double(heights[std::size_t(b * columns + a)]); };
    // The triangle (i, j) (i, j+1) (i+1, j) below the split, (i+1, j) (i, j+1) (i+1, j+1) above it.
    if (fu + fw <= 1) return h(i, j) + fu * (h(i + 1, j) - h(i, j)) + fw * (h(i, j + 1) - h(i, j));
    // Measured from the opposite corner. Where fu + fw = 1 both formulas give the same height, so
    // there is no step at the split.
    return h(i + 1, j + 1) + (1 - fu) * (h(i, j + 1) - h(i + 1, j + 1)) + (1 - fw) * (h(i + 1, j) - h(i + 1, j + 1));
}

// Bad settings are logged and replaced, by a zero center or a 1 x 1 x 1 box, so a shape always
// comes back.
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::makeShape(ColliderRecord& c) {
    Collider& comp = *c.component;
    std::unique_ptr<btCollisionShape> s;
    std::string where = std::string(comp.typeName()) + " on '" + c.object->path() + "': ";
    Vec3 center;
    if (!vec3(comp.center, center)) log->error(where + "center must be [x, y, z]");
    if (auto* box = dynamic_cast<CollisionBox*>(&comp)) {
        Vec3 size{1, 1, 1};
        if (!vec3(box->size, size)) log->error(where + "size must be [x, y, z]");
        // Signs are dropped and flat sides thickened: size (2, 0, -1) gives half extents (1,
        // 0.005, 0.5).
        btVector3 half(btScalar(std::max(std::abs(size.x) * 0.5, 0.005)),
                       btScalar(std::max(std::abs(size.y) * 0.5, 0.005)),
                       btScalar(std::max(std::abs(size.z) * 0.5, 0.005)));
        auto b = std::make_unique<btBoxShape>(half);
        btScalar smallest = std::min({half.x(), half.y(), half.z()});
        // Bullet's default margin of 0.04 would fill a thin box, so the margin is held to half the
        // smallest half extent: 0.05 gets 0.025.
        if (smallest < btScalar(0.08)) b->setMargin(smallest * btScalar(0.5));
        s = std::move(b);
    } else if (auto* ground = dynamic_cast<CollisionTerrain*>(&comp)) {
        s = terrainShape(*ground, where, *log);
    } else if (auto* sphere = dynamic_cast<CollisionSphere*>(&comp)) {
        s = std::make_unique<btSphereShape>(btScalar(std::max(std::abs(sphere->radius), 0.005)));
    } else {
        s = std::make_unique<btSphereShape>(btScalar(0.005));
    }
    // TriggerHits finds its way from a touched shape back to the record through this pointer.
    s->setUserPointer(&c);
    return s;
}

void PhysicsWorld::Impl::place(ColliderRecord& c) {
    ++fixedVersion;
    c.trigger = c.component->trigger;
    // A compound or collision object may still point to the old shape, so it lives on until the
    // end of the sync.
    if (c.shape) retired.push_back(std::move(c.shape));
    c.shape = makeShape(c);
    // Must precede computeLocal(), which stops at the owner.
    c.owner = ownerOf(c.object);
    computeLocal(c);
    if (c.trigger) {
        if (!c.collision) c.collision = std::make_unique<btCollisionObject>();
        c.collision->setCollisionShape(c.shape.get());
        // Static to Bullet (no island of its own); moved by the game or with its body like any static shape.
        c.collision->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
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
        // Inserted by serial, so the order of children does not depend on which collider was
        // enabled last.
        s.insert(std::upper_bound(s.begin(), s.end(), &c,
                                  [](const ColliderRecord* a, const ColliderRecord* b) {
                                      return a->serial < b->serial;
                                  }),
                 &c);
        // The compound takes the shape in when sync gets to the bodies, after the colliders.
        c.owner->shapeDirty = true;
    } else {
        if (!c.collision) c.collision = std::make_unique<btCollisionObject>();
        c.collision->setCollisionShape(c.shape.get());
        c.collision->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        c.collision->setUserIndex(-1);  // it may have been a trigger
        c.collision->setUserPointer(nullptr);
        c.collision->setFriction(btScalar(0.8));
        // Without an owner the chain runs to the root, so local is already the world pose.
        c.collision->setWorldTransform(toBt(c.local));
        world.addCollisionObject(c.collision.get(), kStaticGroup, kFixedMask);
        settle(*c.collision);
        c.inWorld = true;
    }
    c.placed = true;
}

// Goes by c.trigger and c.owner as place() set them, not by the component, whose trigger setting
// may have changed since.
void PhysicsWorld::Impl::unplace(ColliderRecord& c) {
    ++fixedVersion;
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

void PhysicsWorld::Impl::repose(ColliderRecord& c) {
    computeLocal(c);
    if (c.trigger && c.owner) return;  // moved with its body after the step
    if (c.owner) {
        // updatePoses() then moves the child within the compound.
        c.owner->posesDirty = true;
    } else if (c.inWorld) {
        c.collision->setWorldTransform(toBt(c.local));
        // Bullet's step skips the bounds of sleeping static shapes, so sync has to refresh this
        // one.
        moved.push_back(c.collision.get());
        ++fixedVersion;
    }
}

}  // namespace qv
