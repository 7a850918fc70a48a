// Vehicles: the shared drive input, vehicle settings and the controller over Bullet.
#include "vehicles/Vehicles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <btBulletDynamicsCommon.h>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneObject.h"
#include "physics/PhysicsAccess.h"

namespace qv {

VehicleSettings& VehicleSettings::of(Engine& e) { return e.system<VehicleSettings>(); }
VehicleInput& VehicleInput::of(Engine& e) { return e.system<VehicleInput>(); }
VehicleRoster& VehicleRoster::of(Engine& e) { return e.system<VehicleRoster>(); }

VehicleController* VehicleRoster::inControl() const {
    VehicleController* found = nullptr;
    int active = 0;
    for (VehicleController* v : all_)
        if (v->isActive() && ++active == 1) found = v;
    if (active < 2) return found;
    // Two at once (a hand-over's frame): scene order decides, as a walk of the world would.
    found = nullptr;
    engine_.forEachObject([&](SceneObject& o) {
        if (found) return;
        if (auto* v = o.get<VehicleController>(); v && v->isActive()) found = v;
    });
    return found;
}

// ---- input ----

void VehicleInput::change(const DriveInput& in) {
    const bool same = in == input_;
    input_ = in;
    // A recording keeps changes only, not a line per frame while the input holds.
    if (!same && engine_.recordingInput()) engine_.noteInput({InputEvent::Drive{in.throttle, in.steer, in.brake}});
}

void VehicleInput::set(const DriveInput& in) {
    change(in);
    until_ = -1;
}

void VehicleInput::hold(const DriveInput& in, double realSeconds) {
    change(in);
    until_ = engine_.clock().realTime() + realSeconds;
}

void VehicleInput::afterScripts() {
    // realTime() is this frame's start: release once the frame ends at the hold's end.
    if (until_ >= 0 && engine_.clock().realTime() + engine_.clock().realFrameTime() + 1e-9 >= until_) {
        change({});
        until_ = -1;
    }
}

VehicleSettings::VehicleSettings(Engine& e) {
    SteeringChoice::of(e).picked = [this] { return steeringControl(); };
}

SteeringControl VehicleSettings::steeringControl() const {
    if (tiltSteering) return SteeringControl::tilt;
    if (steeringWheel) return SteeringControl::wheel;
    return SteeringControl::buttons;
}

void VehicleInput::pressBrakePedal(DriveInput& in) const {
    if (in.throttle != 0) {
        in.brake = 1;
        return;
    }
    const VehicleController* driving = nullptr;
    engine_.forEachObject([&](SceneObject& o) {
        if (auto* v = o.get<VehicleController>(); v && !driving && v->isActive()) driving = v;
    });
    if (driving && driving->forwardSpeed() < 1) in.throttle = -1;
    else in.brake = 1;
}

SteeringControl VehicleInput::steeringControl() const {
    auto* s = engine_.findSystem<VehicleSettings>();
    return s ? s->steeringControl() : SteeringControl::buttons;
}

// ---- tuning ----

namespace {

struct Tuning {
    const char* name;
    double maxSpeed, reverseSpeed;                               // km/h
    double accel, brakeDecel, coastDecel, rollDecel;             // m/s^2 at full input
    double maxSteer, steerRate;                                  // degrees; full lock per second with buttons
    double radius, rest, connectionY, halfTrack, frontZ, rearZ;  // wheel layout, object frame (m)
    double comY;                                                 // centre of mass height
    double stiffness, compression, relaxation, frictionSlip, rollInfluence, travelCm;
};

// Forces are per kilogram of the body's mass, so a scene may give either vehicle any mass.
const Tuning kPresets[] = {
    {"car", 120, 25, 4.5, 7.5, 1.2, 0.15, 32, 2.5, 0.35, 0.3, 0.62, 0.78, 1.3, -1.3, 0.35, 40, 4.0, 6.0, 2.2, 0.1, 30},
    {"truck", 90, 20, 3.2, 7.0, 1.0, 0.15, 28, 2.0, 0.5, 0.35, 0.78, 1.05, 2.4, -2.2, 0.5, 35, 3.5, 5.5, 2.0, 0.05, 35},
    // The shop's trucks: the truck's wheels and body, a livelier engine and steering, then a heavy, strong one.
    {"hauler", 96,   22,  3.4,  7.5, 1.0, 0.15, 30,  2.3, 0.5,  0.35,
     0.78,     1.05, 2.4, -2.2, 0.5, 35,  3.5,  5.5, 2.1, 0.05, 35},
    {"rig", 100, 18, 4.4, 8.0, 1.1, 0.15, 26, 1.8, 0.5, 0.35, 0.78, 1.05, 2.4, -2.2, 0.5, 38, 3.5, 5.5, 2.2, 0.05, 35},
};

const Tuning* findPreset(const std::string& name) {
    for (auto& t : kPresets)
        if (name == t.name) return &t;
    return nullptr;
}

// Exact ray tests in double precision: Bullet's GJK ray cast loses the ground on boxes a few kilometres wide, and a
// level's road is often one such box. Answers the hit fraction along from..to (or -1) and the hit normal. A ray that
// starts inside a shape does not hit it, as with Bullet's own test.
struct Ray {
    Vec3 from, to;
};

Vec3 dvec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// The ray in a transform's local frame.
Ray toLocal(const btTransform& t, const Ray& r) {
    btQuaternion q = t.getRotation();
    Quat inv = Quat(q.w(), q.x(), q.y(), q.z()).normalized().inverse();
    Vec3 o = dvec(t.getOrigin());
    return {inv.rotate(r.from - o), inv.rotate(r.to - o)};
}

Vec3 toWorldDir(const btTransform& t, const Vec3& v) {
    btQuaternion q = t.getRotation();
    return Quat(q.w(), q.x(), q.y(), q.z()).normalized().rotate(v);
}

double rayBox(const Ray& r, const Vec3& half, Vec3& normal) {
    const double from[3] = {r.from.x, r.from.y, r.from.z};
    const double d[3] = {r.to.x - r.from.x, r.to.y - r.from.y, r.to.z - r.from.z};
    const double h[3] = {half.x, half.y, half.z};
    double tEnter = -1e300, tExit = 1e300;
    int axis = -1;
    double sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) {
            if (std::abs(from[i]) > h[i]) return -1;
            continue;
        }
        double t0 = (-h[i] - from[i]) / d[i], t1 = (h[i] - from[i]) / d[i];
        double s = -1;  // entering through the -h face
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > tEnter) {
            tEnter = t0;
            axis = i;
            sign = s;
        }
        tExit = std::min(tExit, t1);
    }
    if (axis < 0 || tEnter > tExit || tEnter < 0 || tEnter > 1) return -1;
    normal = {axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
    return tEnter;
}

double raySphere(const Ray& r, double radius, Vec3& normal) {
    Vec3 d = r.to - r.from;
    double a = d.dot(d), b = 2 * r.from.dot(d), c = r.from.dot(r.from) - radius * radius;
    if (a == 0 || c < 0) return -1;  // no length, or starting inside
    double disc = b * b - 4 * a * c;
    if (disc < 0) return -1;
    double t = (-b - std::sqrt(disc)) / (2 * a);
    if (t < 0 || t > 1) return -1;
    normal = (r.from + d * t).normalized();
    return t;
}

double rayShape(const btCollisionObject* obj, const btCollisionShape* shape, const btTransform& t, const Ray& world,
                Vec3& normal) {
    Vec3 n;
    double best = -1;
    auto take = [&](double f, const Vec3& worldNormal) {
        if (f >= 0 && (best < 0 || f < best)) {
            best = f;
            normal = worldNormal;
        }
    };
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            double f = rayBox(toLocal(t, world), dvec(h), n);
            take(f, toWorldDir(t, n));
            break;
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            double f = raySphere(toLocal(t, world), static_cast<const btSphereShape*>(shape)->getRadius(), n);
            take(f, toWorldDir(t, n));
            break;
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < c->getNumChildShapes(); ++i) {
                Vec3 cn;
                double f = rayShape(obj, c->getChildShape(i), t * c->getChildTransform(i), world, cn);
                take(f, cn);
            }
            break;
        }
        case EMPTY_SHAPE_PROXYTYPE: break;
        default: {  // anything else: Bullet's own test
            btVector3 from(btScalar(world.from.x), btScalar(world.from.y), btScalar(world.from.z));
            btVector3 to(btScalar(world.to.x), btScalar(world.to.y), btScalar(world.to.z));
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            btCollisionWorld::rayTestSingle(btTransform(t.getRotation(), from), btTransform(t.getRotation(), to),
                                            const_cast<btCollisionObject*>(obj), shape, t, cb);
            if (cb.hasHit()) take(cb.m_closestHitFraction, dvec(cb.m_hitNormalWorld).normalized());
            break;
        }
    }
    return best;
}

// Wheel rays that see everything in the world but the vehicle's own chassis.
//
// The answer is the nearest exact hit among the objects Bullet's broadphase gives for the ray (those whose box in its
// tree the ray crosses), the first of them in the broadphase's order on a tie. The fixed shapes near the vehicle are
// looked up once in a while (a box around the rays, kept until a ray leaves it or a fixed shape changes), the few
// bodies, moving or kinematic, on every ray; each is taken when the ray crosses its box in the broadphase's tree,
// by the broadphase's own test. Only a tie for the nearest needs the broadphase's order: the full query is made then.
class ChassisRaycaster : public btVehicleRaycaster {
public:
    ChassisRaycaster(PhysicsWorld& physics, const btCollisionObject* chassis)
        : world_(PhysicsAccess::dynamicsWorld(physics)),
          chassis_(chassis),
          fixedVersion_(PhysicsAccess::fixedShapesVersion(physics)),
          bodies_(PhysicsAccess::bodies(physics)) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        Ray ray{dvec(from), dvec(to)};
        from_ = from;
        btBroadphaseRayCallback& along = along_;
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            along.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            along.m_signs[i] = along.m_rayDirectionInverse[i] < 0;
        }
        along.m_lambda_max = dir.dot(to - from);

        btVector3 low = from, high = to;
        low.setMin(to);
        high.setMax(from);
        const btVector3 keep(kKeep, kKeep, kKeep);
        if (fixedVersion_ != nearVersion_ || !inside(low - keep, high + keep)) findNearby(low, high);

        Best best;
        bool tie = false;
        auto consider = [&](const btCollisionObject* o) {
            if (!taken(o)) return;
            Vec3 n;
            double f = rayShape(o, o->getCollisionShape(), o->getWorldTransform(), ray, n);
            if (!(f >= 0)) return;
            if (best.hit && f == best.fraction) tie = true;
            if (!best.hit || f < best.fraction) {
                best = {o, f, n};
                tie = false;
            }
        };
        for (const btCollisionObject* o : nearby_) consider(o);
        for (const btRigidBody* b : bodies_) consider(b);
        if (tie) best = broadphaseOrder(from, to, ray);

        if (!best.hit) return nullptr;
        Vec3 p = ray.from + (ray.to - ray.from) * best.fraction;
        result.m_hitPointInWorld = btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z));
        result.m_hitNormalInWorld = btVector3(btScalar(best.normal.x), btScalar(best.normal.y),
                                              btScalar(best.normal.z));
        result.m_distFraction = btScalar(best.fraction);
        return const_cast<btCollisionObject*>(best.hit);
    }

private:
    static constexpr btScalar kKeep = 1;    // how far inside the looked-up box a ray must stay, in metres
    static constexpr btScalar kAround = 8;  // how far around the ray the box reaches

    struct Best {
        const btCollisionObject* hit = nullptr;
        double fraction = -1;
        Vec3 normal;
    };
    struct Along : btBroadphaseRayCallback {
        bool process(const btBroadphaseProxy*) override { return true; }
    };

    // What Bullet's broadphase ray query would pass on to the exact test.
    bool taken(const btCollisionObject* o) const {
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (o == chassis_ || !proxy || !o->hasContactResponse() ||
            !(proxy->m_collisionFilterMask & btBroadphaseProxy::DefaultFilter))
            return false;
        const btDbvtNode* leaf = static_cast<const btDbvtProxy*>(proxy)->leaf;
        const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
        btScalar tmin = 1;
        return btRayAabb2(from_, along_.m_rayDirectionInverse, along_.m_signs, bounds, tmin, 0, along_.m_lambda_max);
    }

    bool inside(const btVector3& low, const btVector3& high) const {
        for (int i = 0; i < 3; ++i)
            if (low[i] < nearLow_[i] || high[i] > nearHigh_[i]) return false;
        return true;
    }

    // The fixed shapes whose broadphase boxes meet a box around the ray (bodies, kinematic ones too, are looked at on
    // every ray).
    void findNearby(const btVector3& low, const btVector3& high) {
        struct Collect : btBroadphaseAabbCallback {
            std::vector<const btCollisionObject*>* out;
            bool process(const btBroadphaseProxy* proxy) override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (!btRigidBody::upcast(o) && o->hasContactResponse()) out->push_back(o);
                return true;
            }
        };
        const btVector3 around(kAround, kAround, kAround);
        nearLow_ = low - around;
        nearHigh_ = high + around;
        nearby_.clear();
        Collect cb;
        cb.out = &nearby_;
        world_.getBroadphase()->aabbTest(nearLow_, nearHigh_, cb);
        nearVersion_ = fixedVersion_;
    }

    // The broadphase's own query, for its order: the first of equally near hits wins.
    Best broadphaseOrder(const btVector3& from, const btVector3& to, const Ray& ray) {
        struct Candidates : btBroadphaseRayCallback {
            std::vector<const btCollisionObject*>* out;
            const btCollisionObject* skip;
            bool process(const btBroadphaseProxy* proxy) override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o != skip && o->hasContactResponse() &&
                    (proxy->m_collisionFilterMask & btBroadphaseProxy::DefaultFilter))
                    out->push_back(o);
                return true;
            }
        };
        candidates_.clear();
        Candidates cb;
        cb.out = &candidates_;
        cb.skip = chassis_;
        for (int i = 0; i < 3; ++i) {
            cb.m_rayDirectionInverse[i] = along_.m_rayDirectionInverse[i];
            cb.m_signs[i] = along_.m_signs[i];
        }
        cb.m_lambda_max = along_.m_lambda_max;
        world_.getBroadphase()->rayTest(from, to, cb);
        Best best;
        for (auto* o : candidates_) {
            Vec3 n;
            double f = rayShape(o, o->getCollisionShape(), o->getWorldTransform(), ray, n);
            if (f >= 0 && (!best.hit || f < best.fraction)) best = {o, f, n};
        }
        return best;
    }

    btDiscreteDynamicsWorld& world_;
    const btCollisionObject* chassis_;
    const std::uint64_t& fixedVersion_;
    const std::vector<btRigidBody*>& bodies_;  // dynamic and kinematic, in the world
    Along along_;
    btVector3 from_{0, 0, 0};
    std::vector<const btCollisionObject*> nearby_, candidates_;
    btVector3 nearLow_{0, 0, 0}, nearHigh_{0, 0, 0};
    std::uint64_t nearVersion_ = ~std::uint64_t{0};
};

}  // namespace

struct VehicleController::Impl {
    const Tuning* tuning = &kPresets[0];
    std::unique_ptr<ChassisRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    double steer = 0;  // -1 .. 1, where the wheels are now
    // The drawn wheels: the rotation each was loaded with, and the pose last given to it.
    std::vector<Quat> restRotation;
    std::vector<WheelPose> posed;
    // The turn about the vehicle's up axis for the steer angle each wheel was last posed with: most steps steer as
    // the last did (the rear wheels never steer).
    struct Steered {
        double steer = 0;
        Quat turn;
    };
    std::vector<Steered> steered;
};

VehicleController::VehicleController() : impl_(std::make_unique<Impl>()) {}

VehicleController::~VehicleController() {
    if (roster_) std::erase(roster_->all_, this);
    if (!world_) return;
    world_->removeStepListener(this);
    PhysicsAccess::dropAction(*world_, impl_->vehicle.get());
}

void VehicleController::usePreset(const std::string& name) {
    if (const Tuning* t = findPreset(name)) {
        preset = name;
        impl_->tuning = t;
    } else {
        log().error("VehicleController on '" + object().path() + "': unknown preset '" + name + "', using car");
    }
}

void VehicleController::onCreate() {
    roster_ = &VehicleRoster::of(engineOf(*this));
    roster_->all_.push_back(this);
    usePreset(preset);
    body_ = object().get<PhysicsBody>();
    if (!body_) {
        log().error("VehicleController on '" + object().path() + "' needs a PhysicsBody on the same object");
        return;
    }
    for (auto& w : wheels) impl_->restRotation.push_back(w ? w->localRotation() : Quat{});
    impl_->posed.assign(wheels.size(), WheelPose{});
    impl_->steered.assign(wheels.size(), {0, Quat::axisAngle(Vec3::up(), 0)});
    body_->centerOfMass = {0, static_cast<float>(impl_->tuning->comY), 0};
    world_ = &engineOf(*this).system<PhysicsWorld>();
    world_->addStepListener(this);
}

double VehicleController::speed() const {
    auto* b = body_.get();
    return b ? PhysicsAccess::movedVelocity(*b).length() * 3.6 : 0;
}

double VehicleController::forwardSpeed() const {
    auto* b = body_.get();
    return b ? PhysicsAccess::movedVelocity(*b).dot(object().forward()) * 3.6 : 0;
}

double VehicleController::steerAngle() const {
    return impl_->vehicle ? rad2deg(impl_->vehicle->getSteeringValue(0)) : 0;
}

int VehicleController::wheelsOnGround() const {
    if (!impl_->vehicle || !body_ || !body_->inWorld()) return 0;
    int n = 0;
    for (int i = 0; i < impl_->vehicle->getNumWheels(); ++i)
        if (impl_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) ++n;
    return n;
}

double VehicleController::wheelBase() const { return impl_->tuning->frontZ - impl_->tuning->rearZ; }

double VehicleController::fullThrottle() const { return impl_->tuning->accel; }

double VehicleController::steerLock() const {
    const Tuning& t = *impl_->tuning;
    return t.maxSteer * (1 - 0.5 * std::min(1.0, std::abs(forwardSpeed()) / t.maxSpeed));
}

VehicleController::WheelPose VehicleController::wheelPose(int index) const {
    if (!impl_->vehicle || index < 0 || index >= impl_->vehicle->getNumWheels()) return {};
    const btWheelInfo& w = impl_->vehicle->getWheelInfo(index);
    return {rad2deg(w.m_rotation), rad2deg(w.m_steering)};
}

void VehicleController::beforePhysicsStep(double dt) {
    PhysicsBody* body = body_.get();
    if (!body) return;
    btRigidBody* chassis = PhysicsAccess::rigidBody(*body);
    if (!chassis) return;  // joins the world at this step's start at the latest; built next step
    const Tuning& t = *impl_->tuning;
    const double mass = std::max(body->mass, 1e-3);

    if (!impl_->vehicle) {
        impl_->raycaster = std::make_unique<ChassisRaycaster>(*world_, chassis);
        btRaycastVehicle::btVehicleTuning vt;
        vt.m_suspensionStiffness = btScalar(t.stiffness);
        vt.m_suspensionCompression = btScalar(t.compression);
        vt.m_suspensionDamping = btScalar(t.relaxation);
        vt.m_frictionSlip = btScalar(t.frictionSlip);
        vt.m_maxSuspensionTravelCm = btScalar(t.travelCm);
        vt.m_maxSuspensionForce = btScalar(mass * 9.81 * 3);
        impl_->vehicle = std::make_unique<btRaycastVehicle>(vt, chassis, impl_->raycaster.get());
        impl_->vehicle->setCoordinateSystem(0, 1, 2);
        // Wheel connection points are given in the chassis (centre of mass) frame.
        const double y = t.connectionY - t.comY;
        const btVector3 down(0, -1, 0), axle(-1, 0, 0);
        const btVector3 points[] = {{btScalar(-t.halfTrack), btScalar(y), btScalar(t.frontZ)},
                                    {btScalar(t.halfTrack), btScalar(y), btScalar(t.frontZ)},
                                    {btScalar(-t.halfTrack), btScalar(y), btScalar(t.rearZ)},
                                    {btScalar(t.halfTrack), btScalar(y), btScalar(t.rearZ)}};
        for (int i = 0; i < 4; ++i) {
            btWheelInfo& w = impl_->vehicle->addWheel(points[i], down, axle, btScalar(t.rest), btScalar(t.radius), vt,
                                                      i < 2);
            w.m_rollInfluence = btScalar(t.rollInfluence);
        }
        PhysicsAccess::setKeepAwake(*body, true);
        PhysicsAccess::setAction(*body, impl_->vehicle.get());
    }
    if (!body->inWorld()) return;

    const bool driving = enabled() && !body->isKinematic();
    DriveInput in = driving ? VehicleInput::of(engineOf(*this)).current() : DriveInput{};
    const double throttle = std::clamp(in.throttle, -1.0, 1.0);
    double brake = std::clamp(in.brake, 0.0, 1.0);
    const double v = forwardSpeed();
    const double absV = std::abs(v);

    double force = 0;
    if (throttle > 0 && v < t.maxSpeed) {
        double fade = std::clamp((t.maxSpeed - v) / (0.2 * t.maxSpeed), 0.0, 1.0);  // eases off near top speed
        force = throttle * t.accel * mass * fade;
    } else if (throttle < 0 && -v < t.reverseSpeed) {
        force = throttle * t.accel * 0.6 * mass;
    }
    double decel = t.rollDecel;
    if (driving && throttle == 0) decel = t.coastDecel;                 // engine braking
    if (driving && std::abs(throttle) < 0.05 && absV < 2.5) brake = 1;  // hold still once stopped
    if (brake > 0) {
        decel = std::max(decel, brake * t.brakeDecel);
        force = 0;  // Bullet ignores the brake of a driven wheel
    }
    // Bullet's brake is the largest impulse per step a wheel may take to stop rolling.
    const int wheels = impl_->vehicle->getNumWheels();
    const btScalar brakeImpulse = btScalar(decel * mass * dt / wheels);
    for (int i = 0; i < wheels; ++i) {
        impl_->vehicle->applyEngineForce(btScalar(force / wheels), i);
        impl_->vehicle->setBrake(brakeImpulse, i);
    }

    const double target = driving ? std::clamp(in.steer, -1.0, 1.0) : 0.0;
    if (VehicleInput::of(engineOf(*this)).steeringControl() == SteeringControl::buttons) {
        double stepMax = t.steerRate * dt;
        impl_->steer += std::clamp(target - impl_->steer, -stepMax, stepMax);
    } else {
        impl_->steer = target;
    }
    const double lock = steerLock();  // less lock at speed
    const btScalar angle = btScalar(deg2rad(impl_->steer * lock));
    impl_->vehicle->setSteeringValue(angle, 0);
    impl_->vehicle->setSteeringValue(angle, 1);
}

void VehicleController::afterPhysicsStep() { poseWheels(); }

void VehicleController::poseWheels() {
    const Quat vehicle = object().rotation();
    for (std::size_t i = 0; i < wheels.size() && i < impl_->posed.size(); ++i) {
        SceneObject* w = wheels[i].get();
        const WheelPose pose = wheelPose(static_cast<int>(i % 4));
        if (!w || !w->parent() || (pose.spin == impl_->posed[i].spin && pose.steer == impl_->posed[i].steer)) continue;
        if (!w->shownInHierarchy()) {
            // A body not picked: its wheels are posed once it is shown.
            impl_->posed[i] = {std::nan(""), std::nan("")};
            continue;
        }
        impl_->posed[i] = pose;
        auto& steered = impl_->steered[i];
        if (std::memcmp(&steered.steer, &pose.steer, sizeof pose.steer) != 0)
            steered = {pose.steer, Quat::axisAngle(Vec3::up(), pose.steer)};
        // The turn is about the vehicle's own axes; the wheel's parent may sit turned inside the vehicle.
        const Quat turn = steered.turn * Quat::axisAngle(Vec3::right(), pose.spin);
        const Quat inVehicle = vehicle.inverse() * w->parent()->rotation();
        w->setLocalRotation(inVehicle.inverse() * turn * inVehicle * impl_->restRotation[i]);
    }
}

// ---- camera ----

void VehicleCamera::onFrame() {
    SceneObject* t = target.get();
    if (!t) return;
    Vec3 flat = t->forward();
    flat.y = 0;
    flat = flat.length() > 1e-6 ? flat.normalized() : Vec3::forward();
    Vec3 base = t->position();
    Vec3 want = base - flat * distance + Vec3::up() * height;
    Vec3 pos = want;
    if (follow > 0) {
        double a = 1 - std::exp(-follow * engineOf(*this).clock().realFrameTime());
        Vec3 now = object().position();
        pos = now + (want - now) * a;
    }
    object().setPosition(pos);
    object().setRotation(lookRotation(base + Vec3::up() * lookHeight - pos));
}

}  // namespace qv
