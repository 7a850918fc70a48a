// Vehicles: the shared drive input, vehicle settings and the controller over Bullet.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/System.h"
#include "core/Visitor.h"
#include "physics/Physics.h"
#include "ui/Controls.h"

namespace qv {

// What the driver presses. One input per engine, shared by every VehicleController that is switched on; tests, play
// scripts and the window's controls all set it.
struct DriveInput {
    double throttle = 0;  // -1 full reverse .. 1 full ahead
    double brake = 0;     // 0 .. 1
    double steer = 0;     // -1 full left .. 1 full right
    bool operator==(const DriveInput&) const = default;
};

// The vehicle package's global settings, shared by every VehicleController. One per engine, so a new run starts
// from the defaults (buttons).
class VehicleSettings : public System {
public:
    explicit VehicleSettings(Engine& e);    // answers the UI's question of which steering control is picked
    static VehicleSettings& of(Engine& e);  // the engine's

    bool tiltSteering = false;                // steer by the device's tilt
    bool steeringWheel = false;               // steer with an on-screen wheel instead of left and right buttons
    SteeringControl steeringControl() const;  // tilt, else the wheel, else buttons
};

class VehicleInput : public System {
public:
    explicit VehicleInput(Engine& e) : engine_(e) {}
    static VehicleInput& of(Engine& e);  // the engine's input

    void set(const DriveInput& in);                       // until changed
    void hold(const DriveInput& in, double realSeconds);  // then back to nothing pressed
    const DriveInput& current() const { return input_; }
    // The brake pedal held with `in`: it brakes, or reverses once the vehicle in control (the first switched on, in
    // scene order) has stopped and no throttle is held.
    void pressBrakePedal(DriveInput& in) const;

    // The control VehicleSettings asks for: tilt, else the wheel, else buttons. The window shows that control;
    // buttons turn the front wheels gradually, a wheel or tilt sets them at once.
    SteeringControl steeringControl() const;

    void afterScripts() override;

private:
    void change(const DriveInput& in);  // every change of the input goes through here: it is a recorded input
    Engine& engine_;
    DriveInput input_;
    double until_ = -1;  // real time a hold ends
};

class VehicleController;

// The engine's vehicle controllers, so that finding the one in control takes no walk of the whole world.
class VehicleRoster : public System {
public:
    explicit VehicleRoster(Engine& e) : engine_(e) {}
    static VehicleRoster& of(Engine& e);

    // The switched-on controller on a shown object; of several, the first in scene order. Null when there is none.
    VehicleController* inControl() const;

private:
    friend class VehicleController;
    Engine& engine_;
    std::vector<VehicleController*> all_;  // created and not yet destroyed
};

// Drives the PhysicsBody on its own object as a four-wheeled raycast vehicle.
//
// Switched on, it drives from VehicleInput; switched off it gets no engine or steering input but keeps its wheels
// and suspension, so it rolls, coasts to a stop and can be pushed. A switched-on vehicle with no throttle holds
// itself still once it is nearly stopped. Kinematic, it is held by the game and ignores input.
//
// `preset` picks the tuning, read once when the object is first shown:
//   "car":   CollisionBox size [1.8, 1.1, 4.2], center [0, 0.9, 0], wheels of radius 0.35
//   "truck": CollisionBox size [2.5, 2.4, 7.6], center [0, 1.8, 0], wheels of radius 0.5
//   "hauler", "rig": the truck's layout, with a faster engine and livelier steering, or a stronger engine, a
//            higher top speed and a wider turn
// with the object's origin on the ground between the wheels and forward along +z. The preset also sets the body's
// centre of mass at axle height, well below the chassis box, so hard braking does not tip the vehicle over.
//
// `wheels` names the objects drawn as its wheels, four to a body in the order of the physics wheels (front left,
// front right, rear left, rear right); a vehicle with several bodies to pick from names each body's four. They are
// objects inside the vehicle, each with its origin at the wheel's centre. After every physics step the controller
// turns each from the pose it was loaded with, about its origin: rolled about the vehicle's axle and, at the front,
// steered about the vehicle's up axis.
class VehicleController : public Component, public StepListener {
    QV_COMPONENT(VehicleController)
public:
    std::string preset = "car";
    std::vector<Ref<SceneObject>> wheels;  // drawn wheels, four to a body

    VehicleController();
    ~VehicleController() override;

    // Current speed in km/h, never negative: "at rest" is speed() < 1 whichever way the vehicle was rolling.
    double speed() const;
    double forwardSpeed() const;  // km/h along the vehicle's forward axis; negative while reversing
    double steerAngle() const;    // degrees the front wheels are turned, positive to the right
    int wheelsOnGround() const;
    double wheelBase() const;     // metres between the front and rear axles
    double steerLock() const;     // degrees the front wheels turn at full steer at the current speed
    double fullThrottle() const;  // m/s^2 full throttle gives on the flat
    // How physics wheel `index` (0 front left, 1 front right, 2 rear left, 3 rear right) is turned now, for
    // drawing: its roll about the axle and its steering angle, in degrees (0 before the vehicle is built).
    struct WheelPose {
        double spin = 0, steer = 0;
    };
    WheelPose wheelPose(int index) const;

    // Another preset's tuning: its engine, brakes and steering at once; its wheels and suspension too when the
    // vehicle has not yet been stepped (every truck preset shares the truck's).
    void usePreset(const std::string& name);

    void onCreate() override;
    void beforePhysicsStep(double dt) override;
    void afterPhysicsStep() override;
    void visit(FieldVisitor& v) override {
        v.field("preset", preset);
        v.field("wheels", wheels);
    }

private:
    void poseWheels();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Ref<PhysicsBody> body_;
    PhysicsWorld* world_ = nullptr;
    VehicleRoster* roster_ = nullptr;
};

// Follows its target vehicle every frame from behind and above, looking at it.
class VehicleCamera : public Component {
    QV_COMPONENT(VehicleCamera)
public:
    Ref<SceneObject> target;  // the vehicle followed
    double distance = 9;      // behind the vehicle
    double height = 3.5;      // above its origin
    double lookHeight = 1.5;  // the point looked at, above its origin
    double follow = 0;        // 0: sits at its place every frame; above 0, catches up at this rate per second

    void setTarget(SceneObject* vehicle) { target = vehicle; }
    void setTarget(VehicleController* vehicle) { target = vehicle ? &vehicle->object() : nullptr; }
    SceneObject* targetVehicle() const { return target.get(); }

    void onFrame() override;
    void visit(FieldVisitor& v) override {
        v.field("target", target);
        v.field("distance", distance);
        v.field("height", height);
        v.field("lookHeight", lookHeight);
        v.field("follow", follow);
    }
};

}  // namespace qv
