// Vehicles on Bullet's raycast vehicle: presets, speed reading, controller on and off, steering, camera, play scripts.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsScene.h"
#include "replay/PlayScript.h"

namespace qv::test {
namespace {

// One row of the parameterized tests below. The name picks the preset in the scene and also ends
// the test's name; topSpeed is in km/h, the unit of speed().
struct Preset {
    const char* name;
    double topSpeed;
};
const Preset kPresets[] = {{"car", 120}, {"truck", 90}};

// Starts each preset settled on a long flat ground. v and o point into the scene SetUp loaded, so
// a test that loads another scene must fetch both again.
class VehiclePreset : public ::testing::TestWithParam<Preset> {
protected:
    void SetUp() override {
        load(*e, {ground(2000), vehicle("V", GetParam().name, {0, 0, 0})});
        v = &component<VehicleController>(*e, "V");
        o = e->find("V");
        e->runFor(1);
    }
    // Runs until `done` or `seconds` pass; answers the seconds it took, or -1.
    double timeUntil(const std::function<bool()>& done, double seconds) {
        // The condition is tested before each frame, so one that already holds answers 0, and one
        // first met after 90 frames answers 1.5. Callers that expect more than 0 therefore rule
        // out both a timeout and a condition that was true from the start.
        for (long f = 0; f < framesFor(seconds); ++f) {
            if (done()) return f / 60.0;
            e->frame();
            // up().y is the cosine of the tilt: 1 upright, 0 on its side. The lowest value is kept
            // over all calls of this method in a test, but frames run through runFor are not
            // sampled.
            minUp = std::min(minUp, o->up().y);
        }
        // The last frame's result has not been tested inside the loop, so it gets one more look
        // before the answer is -1.
        return done() ? seconds : -1;
    }
    TestEngine e{physicsRegistry()};
    VehicleController* v = nullptr;
    SceneObject* o = nullptr;
    double minUp = 1;
};

TEST_P(VehiclePreset, ReachesSixtyBrakesToRestUprightAndHolds) {
    EXPECT_LT(v->speed(), 1) << "settled on its wheels";
    EXPECT_EQ(v->wheelsOnGround(), 4);
    drive(*e, 1);
    // The wait is longer than the 7 s allowed below, so a slightly slow vehicle fails with its
    // real time instead of a bare -1.
    double t60 = timeUntil([&] { return v->speed() >= 60; }, 8);
    EXPECT_GT(t60, 0) << "60 km/h within 8 s";
    EXPECT_LT(t60, 7);
    EXPECT_NEAR(o->position().x, 0, 0.2) << "straight ahead";
    EXPECT_GT(v->forwardSpeed(), 59) << "forward is +z";

    drive(*e, 0, 0, 1);
    double tRest = timeUntil([&] { return v->speed() < 1; }, 5);
    EXPECT_GT(tRest, 0);
    EXPECT_LT(tRest, 3.5) << "brakes from 60 to rest in a few seconds";
    // 0.97 is a tilt of about 14 degrees, and it covers the speeding up as well as the braking.
    EXPECT_GT(minUp, 0.97) << "no nose-dive, let alone a flip";

    drive(*e, 0);
    // Here the timeout is the good outcome: -1 means the speed stayed below 1 km/h for the whole 3
    // s.
    double tMoving = timeUntil([&] { return v->speed() >= 1; }, 3);
    EXPECT_LT(tMoving, 0) << "stays at rest with nothing pressed";
}

TEST_P(VehiclePreset, TopSpeedIsCapped) {
    drive(*e, 1);
    e->runFor(25);
    // With the line below this leaves a window from 15 under to 3 over: 105 to 123 for the car, 75
    // to 93 for the truck.
    EXPECT_LT(v->speed(), GetParam().topSpeed + 3);
    EXPECT_GT(v->speed(), GetParam().topSpeed - 15);
}

TEST_P(VehiclePreset, ClimbsAGentleRampFromRest) {
    // A 6 degree ramp rising 3.1 m over 30 m, from z = 10 on, then a plateau.
    const double deg = 6, len = 30, th = deg2rad(deg), z0 = 10;
    // The centre is found from the lower edge of the top face, which must meet the ground at y 0,
    // z 10: half the length up the slope, then half the thickness back along the face's normal.
    // For 6 degrees that gives y = 1.57 - 0.50 = 1.07 and z = 10 + 0.05 + 14.92 = 24.97.
    json ramp = object("Ramp",
                       {0, len / 2 * std::sin(th) - 0.5 * std::cos(th),
                        z0 + 0.5 * std::sin(th) + len / 2 * std::cos(th)},
                       {box({12, 1, len})});
    // The negative angle lifts the +z end, as the centre worked out above assumes.
    ramp["rotation"] = vec({-deg, 0, 0});
    const double top = len * std::sin(th), zTop = z0 + len * std::cos(th);
    // Half a metre below top puts the 1 m thick box's upper face level with the ramp's end, and 40
    // m is half its length, so it begins at zTop, about z = 39.8.
    json plateau = object("Plateau", {0, top - 0.5, zTop + 40}, {box({12, 1, 80})});
    load(*e, {ground(2000), ramp, plateau, vehicle("V", GetParam().name, {0, 0, z0 - 5})});
    v = &component<VehicleController>(*e, "V");
    o = e->find("V");
    e->runFor(1);
    drive(*e, 1);
    double slowest = 1e9;
    // The condition also takes samples: it runs once before each frame and notes the lowest speed
    // on the slope. Sampling starts 5 m past the foot, which leaves the start from rest out of it.
    double t = timeUntil(
        [&] {
            if (o->position().z > z0 + 5 && o->position().z < zTop) slowest = std::min(slowest, v->speed());
            // 15 m past the edge the whole vehicle is on the plateau, so the height checked below
            // is not that of one still tipping over the edge.
            return o->position().z > zTop + 15;
        },
        20);
    EXPECT_GT(t, 0) << "made it over the top";
    EXPECT_NEAR(o->position().y, top, 0.15) << "on the plateau, on its wheels";
    EXPECT_GT(slowest, 15) << "kept going up the slope";
    EXPECT_GT(minUp, 0.95);
}

INSTANTIATE_TEST_SUITE_P(Presets, VehiclePreset, ::testing::ValuesIn(kPresets),
                         [](const auto& info) { return std::string(info.param.name); });

// A loading-zone-like script: fires when a "Player" stays in it with its vehicle below 1 km/h.
class RestZone : public Component {
    QV_COMPONENT(RestZone)
public:
    int fired = 0;
    double fastestStay = 0;
    // Counts the stays at which the vehicle reads below 1 km/h. The tag test comes first because
    // the line after it relies on the object having a VehicleController.
    void onTriggerStay(SceneObject& other) override {
        if (!other.compareTag("Player")) return;
        double s = other.get<VehicleController>()->speed();
        fastestStay = std::max(fastestStay, s);
        if (s < 1) ++fired;
    }
};

TEST(Vehicle, AtRestInAZoneReadsBelowOneWhileDrivingThroughDoesNot) {
    struct Case {
        const char* name;
        double brakeAtZ;  // brake once the truck's origin passes this; huge: never
        bool fires;
    } cases[] = {{"stops inside", 26, true}, {"drives through", 1e9, false}};
    // The scene names RestZone by type, so it must be registered before loading. Both cases share
    // the registry, but each makes its own engine and so starts with fresh counts.
    Registry reg;
    registerGame(reg);
    reg.component<RestZone>();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine e(reg);
        // The zone is 12 m long around z = 30, from 24 to 36. Braking from 26 on leaves the truck
        // room to stop while still inside.
        load(*e, {ground(), vehicle("Truck", "truck", {0, 0, 0}),
                  object("Zone", {0, 1, 30}, {box({8, 2, 12}, {}, true), {{"type", "RestZone"}}})});
        auto& zone = component<RestZone>(*e, "Zone");
        SceneObject* truck = e->find("Truck");
        drive(*e, 0.6);
        for (int f = 0; f < framesFor(10); ++f) {
            // Given again on every frame past the mark, which changes nothing after the first
            // time.
            if (truck->position().z > c.brakeAtZ) drive(*e, 0, 0, 1);
            e->frame();
        }
        EXPECT_EQ(zone.fired > 0, c.fires);
        // Also proves that the truck reached the zone: without this, one that never arrived would
        // pass the case that expects no firing.
        EXPECT_GT(zone.fastestStay, 10) << "it was moving when it came in";
    }
}

// The wheels stand on whatever is under them now: a kinematic plate slid in under a resting car from far off lifts it
// by the plate's height, and one slid away again drops it back.
TEST(Vehicle, WheelsFindAKinematicPlateMovedUnderThem) {
    TestEngine e(physicsRegistry());
    load(*e,
         {ground(), vehicle("Car", "car", {0, 0, 0}), object("Plate", {60, -0.4, 0}, {body(1, true), box({6, 1, 9})})});
    SceneObject* car = e->find("Car");
    SceneObject* plate = e->find("Plate");
    e->runFor(2);
    // The height at rest is measured, not assumed, so the checks below depend only on the
    // difference the plate makes.
    const double onGround = car->position().y;
    plate->setPosition({0, -0.4, 0});  // its top 0.1 m above the ground's
    e->runFor(2);
    EXPECT_NEAR(car->position().y - onGround, 0.1, 0.02) << "on the plate";
    EXPECT_EQ(component<VehicleController>(*e, "Car").wheelsOnGround(), 4);
    plate->setPosition({-60, -0.4, 0});
    e->runFor(2);
    EXPECT_NEAR(car->position().y, onGround, 0.02) << "back on the ground";
}

// The table drives the same car with the controller on, with it off, and with it on but the body
// kinematic; only the first may move. The second part keeps the controller off and looks at
// coasting and at a push.
TEST(Vehicle, SwitchedOffItTakesNoInputCoastsAndCanBePushed) {
    struct Case {
        const char* name;
        bool enabled, kinematic;
        bool moves;
    } cases[] = {{"on", true, false, true}, {"off", false, false, false}, {"kinematic", true, true, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine e(physicsRegistry());
        json car = vehicle("Car", "car", {0, 0, 0});
        // Relies on the order of the components vehicle() writes: the body first, the controller
        // second.
        car["components"][0]["kinematic"] = c.kinematic;
        car["components"][1]["enabled"] = c.enabled;
        load(*e, {ground(), car});
        SceneObject* o = e->find("Car");
        e->runFor(1);
        drive(*e, 1, 1);
        e->runFor(2);
        EXPECT_EQ(o->position().z > 3, c.moves);
        // A kinematic body has to stay exactly where it was put, while one merely switched off may
        // shift a little as it settles.
        if (c.kinematic) { EXPECT_LT(std::abs(o->position().z), 1e-9); }
    }
    // Off and already rolling, it coasts on; a push moves it.
    TestEngine e(physicsRegistry());
    load(*e, {ground(), vehicle("Car", "car", {0, 0, 0})});
    auto& car = component<VehicleController>(*e, "Car");
    drive(*e, 1);
    e->runFor(3);
    car.setEnabled(false);
    e->runFor(2);
    EXPECT_GT(car.speed(), 30) << "coasting, not braking";
    e->runFor(60);
    EXPECT_LT(car.speed(), 1) << "rolled to a stop";
    double z = e->find("Car")->position().z;
    e->find("Car")->get<PhysicsBody>()->addImpulse({0, 0, 3000});
    e->runFor(2);
    EXPECT_GT(e->find("Car")->position().z, z + 2);
}

TEST(Vehicle, FrozenWhileMovingItHoldsAndDrivesAgainOnceReleased) {
    TestEngine e(physicsRegistry());
    // The car 8 m to the side is driven by the same input, and shows that freezing one vehicle
    // leaves the others running.
    load(*e, {ground(), vehicle("Truck", "truck", {0, 0, 0}), vehicle("Car", "car", {8, 0, 0}, "Car")});
    SceneObject* truck = e->find("Truck");
    auto& body = *truck->get<PhysicsBody>();
    auto& controller = *truck->get<VehicleController>();
    drive(*e, 1);
    e->runFor(2);
    body.setKinematic(true);
    controller.setEnabled(false);
    // One frame lets both switches take effect before the place to hold is noted; after that the
    // position must not change at all.
    e->frame();
    Vec3 held = truck->position();
    e->runFor(3);
    EXPECT_EQ(truck->position(), held);
    EXPECT_EQ(controller.speed(), 0);
    EXPECT_GT(component<VehicleController>(*e, "Car").speed(), 60) << "the others drive on";
    body.setKinematic(false);
    controller.setEnabled(true);
    e->frame();
    // Checked after a single frame, before the throttle, still held, has had time to build up
    // speed.
    EXPECT_LT(controller.speed(), 1) << "released from rest, not with the speed it had";
    e->runFor(3);
    EXPECT_GT(controller.speed(), 25);
    EXPECT_GT(truck->up().y, 0.99);
}

// The table also fixes which setting wins: tilt over the wheel when both are on, and buttons when
// neither is.
TEST(Vehicle, SteeringTurnsTheWayAskedAtTheRateItsControlGives) {
    struct Case {
        bool tilt, wheel;
        SteeringControl control;
        bool atOnce;
    } cases[] = {{false, false, SteeringControl::buttons, false},
                 {false, true, SteeringControl::wheel, true},
                 {true, false, SteeringControl::tilt, true},
                 {true, true, SteeringControl::tilt, true}};
    for (auto& c : cases) {
        TestEngine e(physicsRegistry());
        load(*e, {ground(), vehicle("Car", "car", {0, 0, 0})});
        auto& car = component<VehicleController>(*e, "Car");
        VehicleSettings::of(*e).tiltSteering = c.tilt;
        VehicleSettings::of(*e).steeringWheel = c.wheel;
        EXPECT_EQ(VehicleInput::of(*e).steeringControl(), c.control);
        e->runFor(0.5);
        drive(*e, 0.5, 1);
        e->frame();
        // One frame at full steer tells the controls apart: wheel and tilt are past 30 degrees
        // already, while buttons have only begun to turn, which the next line checks.
        EXPECT_EQ(car.steerAngle() > 30, c.atOnce) << car.steerAngle();
        EXPECT_GT(car.steerAngle(), 0);
        e->runFor(3);
        EXPECT_GT(e->find("Car")->position().x, 1) << "turned right";
    }
    // The last case left both settings on in its own engine, so this shows that they belong to the
    // engine and do not carry over.
    TestEngine e(physicsRegistry());
    EXPECT_FALSE(VehicleSettings::of(*e).tiltSteering) << "a new engine starts from buttons";
    EXPECT_FALSE(VehicleSettings::of(*e).steeringWheel);
}

TEST(Vehicle, WheelPosesRollWithTheDistanceAndTheFrontOnesSteer) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), vehicle("Car", "car", {0, 0, 0})});
    auto& car = component<VehicleController>(*e, "Car");
    e->runFor(0.5);
    // Wheel 2 is a rear one, so its pose holds no steering. Its spin is read after settling and
    // only the change is compared.
    const double z0 = e->find("Car")->position().z, spin0 = car.wheelPose(2).spin;
    drive(*e, 0.6);
    e->runFor(2);
    const double rolled = e->find("Car")->position().z - z0;
    ASSERT_GT(rolled, 1);
    // Distance over radius gives radians, and spin is in degrees: 10 m is 28.6 rad, or about 1637
    // degrees. The tenth allowed leaves room for slip.
    EXPECT_NEAR(car.wheelPose(2).spin - spin0, rad2deg(rolled / 0.35), rad2deg(rolled / 0.35) * 0.1)
        << "the car preset's wheels have a radius of 0.35 m";
    drive(*e, 0.3, 1);
    e->runFor(1);
    EXPECT_NEAR(car.wheelPose(0).steer, car.steerAngle(), 1e-6);
    EXPECT_NEAR(car.wheelPose(1).steer, car.steerAngle(), 1e-6);
    EXPECT_GT(car.wheelPose(0).steer, 5) << "right is positive";
    EXPECT_EQ(car.wheelPose(3).steer, 0);
    EXPECT_EQ(car.wheelPose(4).spin, 0) << "no such wheel";
}

// The objects drawn as wheels turn with their physics wheels, about their own centres in the vehicle's frame: the
// first body's four and a second body's, which sits turned inside the vehicle.
TEST(Vehicle, TurnsTheObjectsDrawnAsItsWheels) {
    // Even numbers sit on the left and odd ones on the right, with 0 and 1 in front. Each wheel
    // starts with a rotation of its own, which the turning has to keep.
    auto wheels = [](const std::string& body) {
        json list = json::array();
        for (int i = 0; i < 4; ++i)
            list.push_back(object("Wheel" + std::to_string(i), {i % 2 ? 0.78 : -0.78, 0.35, i < 2 ? 1.3 : -1.3},
                                  {{{"type", "Model"}, {"shape", "cylinder"}}}));
        for (auto& w : list) w["rotation"] = {0, 0, 90};
        return object(body, {0, 0, 0}, json::array(), list);
    };
    json car = vehicle("Car", "car", {0, 0, 0});
    // The paths are listed body by body, four each, so place i in the list belongs to physics
    // wheel i % 4; place 6 is wheel 2 of Body2.
    car["components"][1]["wheels"] = json::array();
    for (const char* body : {"Body", "Body2"})
        for (int i = 0; i < 4; ++i)
            car["components"][1]["wheels"].push_back(std::string("Car/") + body + "/Wheel" + std::to_string(i));
    car["children"] = {wheels("Body"), wheels("Body2")};
    // Turning the second body by 30 degrees sets its axes apart from the vehicle's, so a turn
    // wrongly made about the body's axes would show.
    car["children"][1]["rotation"] = {0, 30, 0};
    TestEngine e(physicsRegistry());
    load(*e, {ground(), car});
    auto& controller = component<VehicleController>(*e, "Car");
    SceneObject& vehicle = *e->find("Car");
    std::vector<SceneObject*> objects;
    std::vector<Quat> rest;
    std::vector<Vec3> at;
    for (const char* body : {"Body", "Body2"})
        for (int i = 0; i < 4; ++i) {
            objects.push_back(e->find(std::string("Car/") + body + "/Wheel" + std::to_string(i)));
            // Rotation and centre are kept in the vehicle's frame, and before driving, because the
            // vehicle itself moves and turns during the test.
            rest.push_back(vehicle.rotation().inverse() * objects.back()->rotation());
            at.push_back(vehicle.rotation().inverse().rotate(objects.back()->position() - vehicle.position()));
        }
    drive(*e, 0.6, 0.5);
    e->runFor(2);
    // Without real steering the comparison below could pass with the steering left out.
    ASSERT_GT(controller.wheelPose(0).steer, 5);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto pose = controller.wheelPose(static_cast<int>(i % 4));
        // The right factor acts first: the wheel spins about its axle, then the axle is turned by
        // the steering. The other way round, the spin would be about an axle that had not been
        // steered.
        const Quat turn = Quat::axisAngle(Vec3::up(), pose.steer) * Quat::axisAngle(Vec3::right(), pose.spin);
        const Quat want = turn * rest[i], now = vehicle.rotation().inverse() * objects[i]->rotation();
        // Comparing turned axes rather than the quaternions' numbers matters because q and -q are
        // the same rotation.
        for (Vec3 axis : {Vec3::right(), Vec3::up(), Vec3::forward()})
            EXPECT_LT((want.rotate(axis) - now.rotate(axis)).length(), 1e-6) << objects[i]->path();
        const Vec3 centre = vehicle.rotation().inverse().rotate(objects[i]->position() - vehicle.position());
        EXPECT_LT((centre - at[i]).length(), 1e-6) << objects[i]->path() << " turns about its own centre";
    }
}

// The HUD's brake pedal brakes, and reverses once the vehicle in control has stopped with no throttle held.
TEST(Vehicle, TheBrakePedalReversesOnceTheVehicleInControlHasStopped) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), vehicle("Car", "car", {0, 0, 0})});
    e->runFor(0.5);
    auto pedal = [&](double throttle) {
        // The order here is throttle, brake, steer, unlike drive(), which takes the steering
        // before the brake. The call below changes this copy in place, so the input the vehicle
        // reads is not set.
        DriveInput in{throttle, 0, 0};
        VehicleInput::of(*e).pressBrakePedal(in);
        return in;
    };
    // Reverse is a throttle of -1 with the brake let go, not a separate field.
    EXPECT_EQ(pedal(0), (DriveInput{-1, 0, 0})) << "at rest: reverse";
    EXPECT_EQ(pedal(1), (DriveInput{1, 1, 0})) << "with the throttle held: brake";
    auto& car = component<VehicleController>(*e, "Car");
    car.setEnabled(false);
    EXPECT_EQ(pedal(0), (DriveInput{0, 1, 0})) << "no vehicle in control: brake";
    car.setEnabled(true);
    drive(*e, 1);
    e->runFor(2);
    EXPECT_EQ(pedal(0), (DriveInput{0, 1, 0})) << "rolling ahead: brake";
}

TEST(Vehicle, MisconfiguredVehiclesSayWhy) {
    TestEngine e(physicsRegistry());
    load(*e,
         {ground(), object("NoBody", {0, 0, 0}, {{{"type", "VehicleController"}}}),
          object("Odd", {5, 0, 0}, {body(1000), {{"type", "VehicleController"}, {"preset", "tank"}}, box({1, 1, 1})})});
    e->runFor(0.5);
    EXPECT_TRUE(e->log().contains("VehicleController on 'NoBody' needs a PhysicsBody on the same object"));
    EXPECT_TRUE(e->log().contains("VehicleController on 'Odd': unknown preset 'tank', using car"));
    // speed() must still answer for a controller that has no body to measure.
    EXPECT_EQ(component<VehicleController>(*e, "NoBody").speed(), 0);
}

TEST(Vehicle, CameraFollowsItsTargetFromBehind) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), vehicle("Truck", "truck", {0, 0, 0}), vehicle("Car", "car", {20, 0, 0}, "Car"),
              object("Cam", {0, 5, -5}, {{{"type", "VehicleCamera"}, {"target", "Truck"}}})});
    auto& cam = component<VehicleCamera>(*e, "Cam");
    SceneObject* camObj = e->find("Cam");
    drive(*e, 1);
    e->runFor(3);
    SceneObject* truck = e->find("Truck");
    Vec3 behind = truck->position() - camObj->position();
    // The truck drives straight along +z, so the distance behind it can be read from z alone.
    EXPECT_NEAR(behind.z, cam.distance, 0.3);
    EXPECT_NEAR(camObj->position().y - truck->position().y, cam.height, 0.05);
    EXPECT_GT(camObj->forward().z, 0.9) << "looking at it";
    cam.setTarget(e->find("Car")->get<VehicleController>());
    e->frame();
    EXPECT_EQ(cam.targetVehicle(), e->find("Car"));
    // A single frame after the change the camera is already in line with the car, 20 m to the
    // side: a new target is jumped to, not eased towards.
    EXPECT_NEAR(camObj->position().x, 20, 0.1);
}

TEST(Vehicle, PlayScriptDriveHoldsTheInputForItsTime) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), vehicle("Car", "car", {0, 0, 0})});
    auto script = PlayScript::parse(
        "{\"at\":1,\"drive\":{\"throttle\":1,\"steer\":0.25},\"for\":2}\n"
        "{\"at\":4,\"drive\":{\"brake\":1}}\n",
        e->settings());
    // Due entries run before each frame, so their input is in place when that frame steps. The
    // script is held by reference and has to outlive the frames run here.
    e->setBeforeFrame([&] { script.runDue(*e, e->clock().realTime()); });
    auto& input = VehicleInput::of(*e);
    e->runFor(1.5);
    EXPECT_EQ(input.current().throttle, 1);
    EXPECT_EQ(input.current().steer, 0.25);
    // The clock now stands at 3 s, exactly when the entry made at 1 s for 2 s runs out.
    e->runFor(1.5);
    EXPECT_EQ(input.current().throttle, 0) << "released after 2 s";
    double z = e->find("Car")->position().z;
    EXPECT_GT(z, 5);
    e->runFor(4);
    EXPECT_EQ(input.current().brake, 1) << "no \"for\": held until changed";
    EXPECT_LT(component<VehicleController>(*e, "Car").speed(), 1);

    // Values out of range, an unknown key, wrong types, a zero duration and an unknown field
    // beside drive: each must be refused at parsing, before any frame runs.
    const char* bad[] = {
        "{\"at\":1,\"drive\":{\"throttle\":2},\"for\":1}",
        "{\"at\":1,\"drive\":{\"brake\":-0.5}}",
        "{\"at\":1,\"drive\":{\"gas\":1}}",
        "{\"at\":1,\"drive\":{\"throttle\":\"full\"}}",
        "{\"at\":1,\"drive\":1}",
        "{\"at\":1,\"drive\":{\"throttle\":1},\"for\":0}",
        "{\"at\":1,\"drive\":{\"throttle\":1},\"until\":3}",
    };
    for (auto* line : bad) EXPECT_THROW(PlayScript::parse(line, e->settings()), ScriptError) << line;
}

}  // namespace
}  // namespace qv::test
