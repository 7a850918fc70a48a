#include "vehicles/Vehicles.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "core/Log.h"
#include "core/SceneObject.h"
#include "physics/PhysicsAccess.h"
#include "props/Props.h"

namespace qv {

// ---- input ----

void VehicleInput::set(const DriveInput& in) {
    input_ = in;
    until_ = -1;
}

void VehicleInput::hold(const DriveInput& in, double realSeconds) {
    input_ = in;
    until_ = engine_.clock().realTime() + realSeconds;
}

void VehicleInput::afterScripts() {
    if (until_ >= 0 && engine_.clock().realTime() + 1e-9 >= until_) {
        input_ = {};
        until_ = -1;
    }
}

SteeringControl VehicleInput::steeringControl() const {
    auto* s = engine_.findSystem<VehicleSettings>();
    if (s && s->tiltSteering) return SteeringControl::tilt;
    if (s && s->steeringWheel) return SteeringControl::wheel;
    return SteeringControl::buttons;
}

// ---- tuning ----

namespace {

struct Tuning {
    const char* name;
    double maxSpeed, reverseSpeed;                       // km/h
    double accel, brakeDecel, coastDecel, rollDecel;     // m/s^2 at full input
    double maxSteer, steerRate;                          // degrees; full lock per second with buttons
    double radius, rest, connectionY, halfTrack, frontZ, rearZ;  // wheel layout, object frame (m)
    double comY;                                         // centre of mass height
    double stiffness, compression, relaxation, frictionSlip, rollInfluence, travelCm;
};

// Forces are per kilogram of the body's mass, so a scene may give either vehicle any mass.
const Tuning kPresets[] = {
    {"car", 120, 25, 4.5, 7.5, 1.2, 0.15, 32, 2.5, 0.35, 0.3, 0.62, 0.78, 1.3, -1.3, 0.35, 40, 4.0, 6.0, 2.2, 0.1,
     30},
    {"truck", 90, 20, 3.2, 7.0, 1.0, 0.15, 28, 2.0, 0.5, 0.35, 0.78, 1.05, 2.4, -2.2, 0.5, 35, 3.5, 5.5, 2.0, 0.05,
     35},
};

const Tuning* findPreset(const std::string& name) {
    for (auto& t : kPresets)
        if (name == t.name) return &t;
    return nullptr;
}

// Wheel rays that see everything in the world but the vehicle's own chassis.
class ChassisRaycaster : public btVehicleRaycaster {
public:
    ChassisRaycaster(btDynamicsWorld& world, const btCollisionObject* chassis) : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Closest : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* skip;
            Closest(const btVector3& a, const btVector3& b, const btCollisionObject* s)
                : ClosestRayResultCallback(a, b), skip(s) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                return proxy->m_clientObject != skip && ClosestRayResultCallback::needsCollision(proxy);
            }
        };
        Closest cb(from, to, chassis_);
        world_.rayTest(from, to, cb);
        if (!cb.hasHit() || !cb.m_collisionObject->hasContactResponse()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

private:
    btDynamicsWorld& world_;
    const btCollisionObject* chassis_;
};

}  // namespace

struct VehicleController::Impl {
    const Tuning* tuning = &kPresets[0];
    std::unique_ptr<ChassisRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    double steer = 0;  // -1 .. 1, where the wheels are now
};

VehicleController::VehicleController() : impl_(std::make_unique<Impl>()) {}

VehicleController::~VehicleController() {
    if (world_) world_->removeStepListener(this);
    if (auto* b = body_.get()) PhysicsAccess::setAction(*b, nullptr);
}

void VehicleController::onCreate() {
    if (const Tuning* t = findPreset(preset)) impl_->tuning = t;
    else log().error("VehicleController on '" + object().path() + "': unknown preset '" + preset + "', using car");
    body_ = object().get<PhysicsBody>();
    if (!body_) {
        log().error("VehicleController on '" + object().path() + "' needs a PhysicsBody on the same object");
        return;
    }
    body_->centerOfMass = {0, static_cast<float>(impl_->tuning->comY), 0};
    world_ = &engine().system<PhysicsWorld>();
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

void VehicleController::beforePhysicsStep(double dt) {
    PhysicsBody* body = body_.get();
    if (!body) return;
    btRigidBody* chassis = PhysicsAccess::rigidBody(*body);
    if (!chassis) return;  // joins the world at this step's start at the latest; built next step
    const Tuning& t = *impl_->tuning;
    const double mass = std::max(body->mass, 1e-3);

    if (!impl_->vehicle) {
        auto& world = PhysicsAccess::dynamicsWorld(*world_);
        impl_->raycaster = std::make_unique<ChassisRaycaster>(world, chassis);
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
            btWheelInfo& w =
                impl_->vehicle->addWheel(points[i], down, axle, btScalar(t.rest), btScalar(t.radius), vt, i < 2);
            w.m_rollInfluence = btScalar(t.rollInfluence);
        }
        PhysicsAccess::setKeepAwake(*body, true);
        PhysicsAccess::setAction(*body, impl_->vehicle.get());
    }
    if (!body->inWorld()) return;

    const bool driving = enabled() && !body->isKinematic();
    DriveInput in = driving ? VehicleInput::of(engine()).current() : DriveInput{};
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
    if (driving && throttle == 0) decel = t.coastDecel;                  // engine braking
    if (driving && std::abs(throttle) < 0.05 && absV < 2.5) brake = 1;   // hold still once stopped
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
    if (VehicleInput::of(engine()).steeringControl() == SteeringControl::buttons) {
        double stepMax = t.steerRate * dt;
        impl_->steer += std::clamp(target - impl_->steer, -stepMax, stepMax);
    } else {
        impl_->steer = target;
    }
    const double lock = t.maxSteer * (1 - 0.5 * std::min(1.0, absV / t.maxSpeed));  // less lock at speed
    const btScalar angle = btScalar(deg2rad(impl_->steer * lock));
    impl_->vehicle->setSteeringValue(angle, 0);
    impl_->vehicle->setSteeringValue(angle, 1);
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
        double a = 1 - std::exp(-follow * engine().clock().realFrameTime());
        Vec3 now = object().position();
        pos = now + (want - now) * a;
    }
    object().setPosition(pos);
    object().setRotation(lookRotation(base + Vec3::up() * lookHeight - pos));
}

}  // namespace qv
