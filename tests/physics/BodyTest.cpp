// Rigid bodies: kinematic switching, game moves, parenting, hiding, compound shapes, determinism.
#include <gtest/gtest.h>

#include <cstring>

#include "PhysicsScene.h"

namespace qv::test {
namespace {

// Loads small scenes, steps them through the engine and checks where rigid bodies end up when the
// game moves, parents, hides or switches them between kinematic and dynamic. The tests build their
// objects from the shared JSON helpers, find them again by name and compare poses before and after
// a run. When a pose is read matters: straight after a change it comes from the transform chain,
// after a frame it is what physics wrote back. The closing test plays one larger scripted scene
// twice and compares the two records.
void expectNear(const Vec3& a, const Vec3& b, double tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// The ram outweighs the 10 kg block five to one, so a block that was not held would clearly be
// knocked away.
json ram(const std::string& name, const Vec3& pos) { return object(name, pos, {body(50), box({1, 1, 1})}); }

TEST(Body, KinematicHoldsThroughAPushFallsOnceDynamicAndHoldsAgain) {
    TestEngine e(physicsRegistry());
    // The facing sides start 2 m apart. At 12 m/s the ram crosses that in about 0.17 s and drops
    // some 0.14 m on the way, so it still meets the block nearly face to face.
    load(*e, {ground(), object("Block", {0, 3, 0}, {body(10, true), box({1, 1, 1})}), ram("Ram", {-3, 3, 0})});
    SceneObject* block = e->find("Block");
    auto& b = *block->get<PhysicsBody>();
    auto& ramBody = component<PhysicsBody>(*e, "Ram");
    e->frame();
    ramBody.setVelocity({12, 0, 0});
    e->runFor(1);
    EXPECT_EQ(block->position(), (Vec3{0, 3, 0})) << "held in the air, bit for bit, through the hit";
    EXPECT_EQ(block->rotation(), Quat{});
    // The two half widths put the ram's centre at x = -1 on contact; the bound of -0.9 allows a
    // little overlap but no passing through.
    EXPECT_LT(e->find("Ram")->position().x, -0.9) << "the ram bounced off it";

    b.setKinematic(false);
    // From y = 3 the block falls 2.5 m, which takes about 0.7 s, so the rest of the run lets it
    // settle with its centre half a metre up.
    e->runFor(1.5);
    EXPECT_NEAR(block->position().y, 0.5, 0.05) << "fell to the ground";
    Vec3 landed = block->position();
    // An impulse of 40 on 10 kg is a start of 4 m/s, enough to slide well past the 0.3 m asked for
    // in spite of friction.
    b.addImpulse({40, 0, 0});
    e->runFor(1);
    EXPECT_GT(block->position().x, landed.x + 0.3) << "pushed along the ground";

    b.setKinematic(true);
    // The pose to hold is read after a frame in kinematic mode, so the last of the dynamic motion
    // cannot count as a failure to hold.
    e->frame();
    Vec3 held = block->position();
    // On a dynamic 10 kg body this would be 40 m/s. Together with the second ram hit it shows that
    // neither impulses nor contacts get through.
    b.addImpulse({400, 0, 0});
    e->find("Ram")->setPosition(held + Vec3{-2, 0.1, 0});
    ramBody.setVelocity({12, 0, 0});
    e->runFor(1);
    EXPECT_EQ(block->position(), held);
}

TEST(Body, ABodyTheGameMovedWhileKinematicIsReleasedAtRest) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), object("Block", {0, 3, 0}, {body(10, true), box({1, 1, 1})})});
    SceneObject* block = e->find("Block");
    auto& b = *block->get<PhysicsBody>();
    e->frame();
    for (int i = 1; i <= 10; ++i) {  // half a metre a frame: 30 m/s if it were read as motion
        block->setPosition({0.5 * i, 3, 0});
        e->frame();
    }
    // The last move left the block at x = 5, and the switch comes without a pause, when a speed
    // derived from those moves would be at its greatest.
    b.setKinematic(false);
    e->frame();
    EXPECT_NEAR(b.velocity().x, 0, 0.01);
    EXPECT_NEAR(b.velocity().z, 0, 0.01);
    // One frame of gravity adds 9.81 / 60, about 0.16 m/s, so -0.5 leaves room for a step or two.
    EXPECT_GT(b.velocity().y, -0.5) << "a frame of falling at most";
    e->runFor(1.5);
    expectNear(block->position(), {5, 0.5, 0}, 0.05, "fell straight down where it was let go");
}

TEST(Body, KinematicFollowsItsObjectAndPushesDynamicBodies) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), object("Paddle", {-3, 0.5, 0}, {body(1, true), box({1, 1, 3})}),
              object("Crate", {0, 0.5, 0}, {body(5), box({1, 1, 1})})});
    SceneObject* paddle = e->find("Paddle");
    e->runFor(0.5);
    for (int f = 0; f < 90; ++f) {  // 4 m/s for 1.5 s
        // Ninety moves of 4/60 m add up to 6 m, from x = -3 to 3. The paddle is 3 m wide across
        // its path, which keeps the crate in front of it.
        paddle->setPosition(paddle->position() + Vec3{4.0 / 60, 0, 0});
        e->frame();
    }
    EXPECT_NEAR(paddle->position().x, 3, 1e-9) << "nothing but the game moves it";
    // The paddle's front face ends at x = 3.5, so a crate still touching it has its centre near 4.
    EXPECT_GT(e->find("Crate")->position().x, 3.4) << "shoved ahead of it";
}

TEST(Body, MovingADynamicBodyTeleportsItAndItsParentDoesNotCarryIt) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), object("Holder", {0, 0, 0}, json::array(),
                               json::array({object("Ball", {0, 5, 0}, {body(1), box({1, 1, 1})})}))});
    SceneObject* holder = e->find("Holder");
    SceneObject* ball = e->find("Holder/Ball");
    e->runFor(0.25);
    // The ball must already be falling under physics here, or the checks on its parent's move
    // would prove nothing about a dynamic body.
    ASSERT_LT(ball->position().y, 5);
    // The ball's local place is unchanged, so it reads x = 20 until the next step writes the
    // physics pose back and turns it to 0 again.
    holder->setPosition({20, 0, 0});
    EXPECT_NEAR(ball->position().x, 20, 1e-9) << "between steps the transform chain still rules";
    e->frame();
    EXPECT_NEAR(ball->position().x, 0, 1e-5) << "a shown dynamic body is where physics has it";
    ball->setPosition({10, 8, 0});
    e->frame();
    EXPECT_NEAR(ball->position().x, 10, 1e-4);
    EXPECT_LT(ball->position().y, 8);
    // A quarter second of falling gives about 2.5 m/s, so even at that speed a frame costs less
    // than 5 cm of the 8 m.
    EXPECT_GT(ball->position().y, 7.5) << "carried on from the new place";
}

TEST(Body, ADynamicChildOfAMovingDynamicBodyReadsWherePhysicsHasIt) {
    // The child joined physics before its parent did (it was attached later), and both fall side by side.
    TestEngine e(physicsRegistry());
    load(*e, {object("Car", {3, 50, 0}, {body(1), box({1, 1, 1})}),
              object("Truck", {0, 50, 0}, {body(1), box({1, 1, 1})})});
    SceneObject* car = e->find("Car");
    SceneObject* truck = e->find("Truck");
    car->setParent(truck, true);
    for (int f = 0; f < 60; ++f) {
        e->frame();
        // If the child's pose were written before its parent's, the parent's fall in that frame
        // would be added to the child's and the two heights would drift apart.
        ASSERT_NEAR(car->position().y, truck->position().y, 1e-4) << "frame " << f;
    }
    // One second of free fall is about 4.9 m, from 50 to roughly 45.1, which shows that the pair
    // really moved.
    EXPECT_LT(truck->position().y, 46);
}

TEST(Body, CompoundOfChildrenRestsOnItsLowestPart) {
    TestEngine e(physicsRegistry());
    // The body itself has no collider; its shape comes from the two children. The foot's centre is
    // 2 m down and its half height 0.1, so the stand's origin rests at 2.1.
    json kids = json::array(
        {object("Top", {0, 0, 0}, {box({1, 1, 1})}), object("Foot", {0, -2, 0}, {box({2, 0.2, 2})})});
    load(*e, {ground(), object("Stand", {0, 4, 0}, {body(3)}, kids)});
    e->runFor(3);
    SceneObject* stand = e->find("Stand");
    EXPECT_NEAR(stand->position().y, 2.1, 0.03);
    EXPECT_GT(stand->up().y, 0.999) << "stood upright on its wide foot";
}

TEST(Body, HiddenBodyLeavesTheWorldAndRejoinsWhereItsObjectIsThen) {
    TestEngine e(physicsRegistry());
    // This position is local to the truck, whose origin is 1 m up, so the car starts at a world
    // height of 1.5 and drops to the ground before it is hidden.
    json car = object("Car", {0, 0.5, -10}, {body(5), box({1, 1, 2})});
    load(*e, {ground(), object("Truck", {0, 1, 0}, {body(100, true), box({2, 1, 6})}, json::array({car})),
              object("Falling", {5, 10, 0}, {body(1), box({1, 1, 1})})});
    SceneObject* falling = e->find("Falling");
    SceneObject* truck = e->find("Truck");
    SceneObject* carObj = e->find("Truck/Car");
    e->runFor(0.5);
    double y = falling->position().y;
    falling->setShown(false);
    carObj->setShown(false);
    e->runFor(1);
    EXPECT_EQ(falling->position().y, y) << "a hidden body stands still";
    EXPECT_FALSE(falling->get<PhysicsBody>()->inWorld());
    truck->setPosition({30, 1, 0});  // the hidden car keeps following its parent
    falling->setShown(true);
    carObj->setShown(true);
    e->frame();
    EXPECT_LT(falling->position().y, y);
    // It was falling at about 4.9 m/s when it was hidden. One frame's worth of gravity, about
    // -0.16 m/s, shows that the old speed was dropped.
    EXPECT_NEAR(falling->get<PhysicsBody>()->velocity().y, -9.81 / 60, 0.02) << "rejoined at rest";
    EXPECT_NEAR(carObj->position().x, 30, 0.01);
    EXPECT_NEAR(carObj->position().z, -10, 0.01);
}

TEST(Body, AttachingACarUnderTheTruckKeepsItsWorldPlace) {
    TestEngine e(physicsRegistry());
    json car = vehicle("Car", "car", {3, 0, -14}, "Car");
    car["rotation"] = vec({0, 30, 0});
    // These indexes rely on the order in which vehicle() lists its components: the body first, the
    // controller second.
    car["components"][0]["kinematic"] = true;
    car["components"][1]["enabled"] = false;
    load(*e, {ground(), vehicle("Truck", "truck", {0, 0, 0}), car});
    SceneObject* truck = e->find("Truck");
    SceneObject* carObj = e->find("Car");
    e->runFor(1);
    Vec3 pos = carObj->position();
    Quat rot = carObj->rotation();
    carObj->setParent(truck, true);
    EXPECT_EQ(carObj->parent(), truck);
    expectNear(carObj->position(), pos, 1e-9, "at once");
    EXPECT_LT(carObj->rotation().angleTo(rot), 1e-6);
    // The local place is taken right after attaching and serves as the reference for the ride:
    // while the car is kinematic this offset must not change.
    Vec3 local = carObj->localPosition();
    e->runFor(1);
    // A resting truck still sways a few tenths of a degree on its springs; 14 m back that is centimetres.
    expectNear(carObj->position(), pos, 0.05, "a second later, the truck at rest");
    EXPECT_LT(carObj->rotation().angleTo(rot), 0.5);

    // Kinematic, it rides along with the truck.
    drive(*e, 1);
    e->runFor(2);
    drive(*e, 0);
    EXPECT_GT(truck->position().z, 5);
    expectNear(carObj->localPosition(), local, 1e-9, "rode along");
    // Dynamic again, it stays where physics has it while the truck moves on.
    Vec3 at = carObj->position();
    carObj->get<PhysicsBody>()->setKinematic(false);
    e->frame();
    expectNear(carObj->position(), at, 0.5, "no jump when it becomes dynamic");
    drive(*e, 1);
    e->runFor(2);
    // The car was attached 14 m behind, so a gap above 19 means the truck gained at least 5 m on
    // it.
    EXPECT_GT(truck->position().z - carObj->position().z, 14 + 5) << "left behind";
    EXPECT_GT(carObj->up().y, 0.99);
}

// Everything the simulation touches, in one run: vehicles driven by a changing input, a pushed crate, a kinematic
// mover, triggers. Answers every object's world pose and every trigger event in order.
struct RunRecord {
    // Seven doubles per object, position and then rotation, in the order in which the engine walks
    // its objects.
    std::vector<double> poses;
    // Object, phase, other object and step in one string: a Zone entered by Truck at step 90 would
    // read Zone0Truck@90.
    std::vector<std::string> events;
};

RunRecord scriptedRun() {
    TestEngine e(physicsRegistry());
    json kids = json::array({object("P0", {0, 0, 20}), object("P1", {10, 0, 30}), object("P2", {0, 0, 40})});
    load(*e, {ground(), vehicle("Truck", "truck", {0, 0, 0}, "Player", {probe()}),
              vehicle("Car", "car", {6, 0, 0}, "Car", {probe()}),
              object("Crate", {0, 0.5, 25}, {body(30), box({1, 1, 1}), probe()}),
              object("Path", {0, 0, 0}, json::array(), kids),
              object("Traffic", {0, 1, 10},
                     {body(10, true), box({1, 1, 2}), {{"type", "PathFollower"}, {"path", "Path"}}, probe()}),
              object("Zone", {0, 1, 20}, {box({10, 2, 4}, {}, true), probe()}),
              object("Ring", {3, 1, 35}, {{{"type", "CollisionSphere"}, {"radius", 4}, {"trigger", true}}, probe()})});
    RunRecord r;
    auto& input = VehicleInput::of(*e);
    for (int f = 0; f < 600; ++f) {
        // Time comes from the frame number and not from a clock, so both runs get the same input.
        // At 8 s that is throttle 0.3, brake 0.5 and steer about -0.5.
        double t = f / 60.0;
        input.set({t < 4 ? 1.0 : 0.3, t > 7 ? 0.5 : 0.0, std::sin(t * 1.3) * 0.6});
        e->frame();
    }
    e->forEachObject([&](SceneObject& o) {
        Vec3 p = o.position();
        Quat q = o.rotation();
        r.poses.insert(r.poses.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
        if (auto* pr = o.get<TriggerProbe>())
            for (auto& ev : pr->events)
                r.events.push_back(o.name() + std::to_string(ev.phase) + ev.other + "@" + std::to_string(ev.step));
    });
    return r;
}

TEST(Body, RunsAreBitIdentical) {
    RunRecord a = scriptedRun();
    RunRecord b = scriptedRun();
    // The sizes must match before the memory comparison, which reads a's length from both buffers.
    ASSERT_EQ(a.poses.size(), b.poses.size());
    EXPECT_EQ(std::memcmp(a.poses.data(), b.poses.data(), a.poses.size() * sizeof(double)), 0);
    EXPECT_EQ(a.events, b.events);
    // Two empty event lists would also compare equal, so the run has to show that it produced
    // events.
    EXPECT_GT(a.events.size(), 20u) << "the run did meet its triggers";
}

}  // namespace
}  // namespace qv::test
