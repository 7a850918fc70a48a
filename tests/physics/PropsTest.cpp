// Path followers, rotators and animators, driven by the game clock.
#include <gtest/gtest.h>

#include "PhysicsScene.h"

namespace qv::test {
namespace {

// Runs path followers, rotators and animators for set stretches of game time and compares where
// they stand with distances and angles worked out by hand. Paths are parent objects whose children
// are the waypoints in order, and a follower refers to its path by name. Most cases change a
// component between two runs, by speed, pause or enabling, to see that motion carries on from its
// present state. The ramp tests add physics, with a trigger probe reporting when the moving
// collider arrives and leaves.
json path(const std::string& name, const std::vector<Vec3>& points) {
    json kids = json::array();
    for (std::size_t i = 0; i < points.size(); ++i) kids.push_back(object("W" + std::to_string(i), points[i]));
    return object(name, {0, 0, 0}, json::array(), kids);
}

// The car starts at the origin, which is also the first point of the straight roads and the last
// point of the square.
json follower(const std::string& pathName, double speed, bool loop = true, bool enabled = true) {
    return object(
        "Car", {0, 0, 0},
        {{{"type", "PathFollower"}, {"path", pathName}, {"speed", speed}, {"loop", loop}, {"enabled", enabled}}});
}

TEST(PathFollower, StopsAndGoesAgainOnAMoveUnderWay) {
    struct Case {
        const char* name;
        std::function<void(PathFollower&)> stop, go;
        double zAfterGo;  // 4 m before the stop, then 1 s at the speed it goes on with
    } cases[] = {
        {"speed 0, then 8", [](PathFollower& p) { p.speed = 0; }, [](PathFollower& p) { p.speed = 8; }, 12},
        {"pause, then resume at its own speed", [](PathFollower& p) { p.Pause(); }, [](PathFollower& p) { p.Resume(); },
         8},
        {"a new speed while paused counts from the resume",
         [](PathFollower& p) {
             // The new speed is set while the follower is paused, so it must neither start the car
             // nor be lost: after the resume it covers 8 m in a second, from 4 to 12.
             p.Pause();
             p.speed = 8;
         },
         [](PathFollower& p) { p.Resume(); }, 12},
        {"disabled, then enabled", [](PathFollower& p) { p.setEnabled(false); },
         [](PathFollower& p) { p.setEnabled(true); }, 8},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine for each case keeps a stopped follower or a changed speed from leaking
        // into the next one.
        TestEngine e(physicsRegistry());
        load(*e, {path("Road", {{0, 0, 0}, {0, 0, 100}}), follower("Road", 4)});
        auto& f = component<PathFollower>(*e, "Car");
        SceneObject* car = e->find("Car");
        e->runFor(1);
        EXPECT_NEAR(car->position().z, 4, 1e-6);
        c.stop(f);
        // Five seconds at the old 4 m/s would add 20 m, so a stop that failed or ended early shows
        // plainly, and the 100 m road is long enough not to hide it.
        e->runFor(5);
        EXPECT_NEAR(car->position().z, 4, 1e-6) << "held, with no resume of its own";
        c.go(f);
        e->runFor(1);
        // A car that goes on at its own 4 m/s reaches 8; one set to 8 m/s reaches 12. Time spent
        // stopped is not made up.
        EXPECT_NEAR(car->position().z, c.zAfterGo, 1e-6);
    }
}

TEST(PathFollower, LoopsOrStopsAtTheEndAndEnablingStartsIt) {
    struct Case {
        bool loop;
        Vec3 after5s;
        bool finished;
    } cases[] = {{true, {10, 0, 0}, false}, {false, {0, 0, 10}, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.loop ? "loop" : "one way");
        TestEngine e(physicsRegistry());
        // A 10 m square, 40 m round; 50 m at 10 m/s.
        load(*e,
             {path("Square", {{10, 0, 0}, {10, 0, 10}, {0, 0, 10}, {0, 0, 0}}), follower("Square", 10, c.loop, false)});
        auto& f = component<PathFollower>(*e, "Car");
        SceneObject* car = e->find("Car");
        e->runFor(1);
        EXPECT_EQ(car->position(), Vec3{}) << "not enabled yet";
        f.setEnabled(true);
        // The first leg runs from the car's own place at the origin to (10, 0, 0), 10 m in one
        // second.
        e->runFor(1);
        EXPECT_NEAR(car->position().x, 10, 1e-6);
        EXPECT_NEAR(car->forward().x, 1, 1e-6) << "faces the way it goes";
        e->runFor(3.5);  // 45 m: a loop passes its start; one way stops at the last point
        e->runFor(0.5);
        // After 50 m the loop has done its 40 m round and one more side, which puts it at (10, 0,
        // 0). One way, the car reaches the last point at the origin after 4 s and stays there.
        Vec3 want = c.loop ? Vec3{10, 0, 0} : Vec3{0, 0, 0};
        EXPECT_NEAR((car->position() - want).length(), 0, 1e-6);
        EXPECT_EQ(f.finished(), c.finished);
        if (!c.loop) {
            // Switching a finished follower off and on restarts it from the first leg, so half a
            // second takes it 5 m towards (10, 0, 0).
            f.setEnabled(false);
            f.setEnabled(true);
            e->runFor(0.5);
            EXPECT_NEAR(car->position().x, 5, 1e-6) << "enabled again, it starts over";
        }
    }
}

TEST(PathFollower, FollowsGameTime) {
    TestEngine e(physicsRegistry());
    load(*e, {path("Road", {{0, 0, 0}, {0, 0, 100}}), follower("Road", 6)});
    SceneObject* car = e->find("Car");
    e->setGameSpeed(0);
    e->runFor(1);
    EXPECT_EQ(car->position().z, 0);
    // A tenth of game speed gives 6 x 0.1 = 0.6 m in this second. The second spent at speed 0 must
    // add nothing, now or later.
    e->setGameSpeed(0.1);
    e->runFor(1);
    EXPECT_NEAR(car->position().z, 0.6, 1e-6);
}

// Facing along a direction: its yaw about y, then its pitch about x, never a roll; the object's forward is the
// direction.
TEST(LookRotation, FacesTheDirectionWithTheWorldsUpKeptUp) {
    // The list holds directions just either side of -z, where yaw jumps between 180 and -180
    // degrees, the two vertical ones, where yaw is undefined, and several that are not of unit
    // length.
    const Vec3 dirs[] = {{0, 0, 1},      {0, 0, -1}, {1, 0, 0},   {-1, 0, 0}, {3, 0, -4}, {-0.001, 0, -5},
                         {0.001, 0, -5}, {1, 1, 1},  {2, -1, -3}, {0, 1, 0},  {0, -2, 0}, {-1e-9, 0.5, 1}};
    for (const Vec3& dir : dirs) {
        SCOPED_TRACE(testing::Message() << dir.x << "," << dir.y << "," << dir.z);
        Quat q = lookRotation(dir);
        Vec3 d = dir.normalized();
        // A positive pitch tips forward down, hence the minus sign. For (1, 1, 1) this gives a yaw
        // of 45 and a pitch of about -35.3 degrees. For a straight vertical, atan2(0, 0) makes the
        // yaw 0.
        double yaw = rad2deg(std::atan2(d.x, d.z)), pitch = rad2deg(std::asin(-d.y));
        Quat want = Quat::euler(pitch, yaw, 0);
        // A quaternion and its negative are the same turn, so the sign of the dot product is
        // dropped.
        double same = std::abs(q.w * want.w + q.x * want.x + q.y * want.y + q.z * want.z);  // 1: one orientation
        EXPECT_NEAR(same, 1, 1e-12);
        EXPECT_NEAR((q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z), 1, 1e-12);
        // A vertical direction has no heading to check, so those two are judged by the quaternion
        // comparison alone.
        if (d.x != 0 || d.z != 0) {
            Vec3 f = q.rotate(Vec3::forward());
            EXPECT_NEAR(f.x, d.x, 1e-9);
            EXPECT_NEAR(f.y, d.y, 1e-9);
            EXPECT_NEAR(f.z, d.z, 1e-9);
            EXPECT_NEAR(q.rotate(Vec3::right()).y, 0, 1e-9) << "no roll";
        }
    }
    // A zero vector has no direction to face; the answer is the identity and not a division by
    // zero.
    EXPECT_EQ(lookRotation({0, 0, 0}), Quat{});
}

TEST(AutoRotator, TurnsWhileEnabledInGameTime) {
    struct Case {
        bool enabled;
        double gameSpeed;
        double degrees;
        // In the last case half a second at 90 and half a second at 30 make 45 + 15 = 60 degrees.
        // The others keep 90 throughout.
        double speedAfterHalf = 90;  // the speed for the second half second
    } cases[] = {{true, 1, 90}, {false, 1, 0}, {true, 0, 0}, {true, 0.1, 9}, {true, 1, 60, 30}};
    for (auto& c : cases) {
        TestEngine e(physicsRegistry());
        json wheel =
            object("Wheel", {0, 0, 0},
                   {{{"type", "AutoRotator"}, {"axis", vec({1, 0, 0})}, {"speed", 90}, {"enabled", c.enabled}}});
        // The 45 degree start makes the wheel's own x axis differ from the world's, so turning
        // about the wrong one would show below.
        wheel["rotation"] = vec({0, 45, 0});
        load(*e, {wheel});
        SceneObject* w = e->find("Wheel");
        Quat start = w->rotation();
        e->setGameSpeed(c.gameSpeed);
        e->runFor(0.5);
        component<AutoRotator>(*e, "Wheel").speed = c.speedAfterHalf;
        e->runFor(0.5);
        EXPECT_NEAR(w->rotation().angleTo(start), c.degrees, 1e-6);
        // Turning about an axis leaves that axis where it was, so the wheel's right must still
        // match its starting direction.
        EXPECT_NEAR(w->right().dot(start.rotate(Vec3::right())), 1, 1e-9) << "about its own x axis";
    }
}

TEST(Animator, OpensAndClosesOverItsTimeWhileEnabled) {
    TestEngine e(physicsRegistry());
    load(*e, {object("Gate", {0, 0, 0},
                     {{{"type", "Animator"},
                       {"axis", vec({0, 1, 0})},
                       {"openAngle", 60},
                       {"openTime", 0.5},
                       {"enabled", false}}})});
    auto& a = component<Animator>(*e, "Gate");
    SceneObject* gate = e->find("Gate");
    // The parameter is set while the animator is disabled; it must be remembered without moving
    // the gate, and the opening begins once it is enabled.
    a.setBool("IsOpen", true);
    EXPECT_TRUE(a.getBool("IsOpen"));
    EXPECT_FALSE(a.getBool("IsShut")) << "unknown parameters read false";
    e->runFor(1);
    EXPECT_EQ(a.angle(), 0) << "disabled: stays";
    a.setEnabled(true);
    e->runFor(0.25);
    // Sixty degrees in 0.5 s is 120 degrees a second, so a quarter second gives 30.
    EXPECT_NEAR(a.angle(), 30, 1e-6);
    e->runFor(1);
    // The extra time would carry an unbounded motion to 150 degrees. The exact comparison shows
    // that the angle stops on its target.
    EXPECT_EQ(a.angle(), 60);
    EXPECT_NEAR(gate->rotation().angleTo(Quat::axisAngle(Vec3::up(), 60)), 0, 1e-6);
    a.setBool("IsOpen", false);
    e->runFor(0.5);
    EXPECT_EQ(a.angle(), 0);
    EXPECT_NEAR(gate->rotation().angleTo(Quat{}), 0, 1e-6);
}

TEST(Animator, ARampOnABodyMovesItsColliderWithIt) {
    // The truck's ramp: a child collider of the truck's body, hinged at the back; a sensor sits where it lands.
    TestEngine e(physicsRegistry());
    // The hinge is the object's origin and the plate reaches 3 m back from it. Lowered, its far
    // end is about 2.8 m behind and 1 m below the hinge, near z = -6.6 and y = 0.17, which lies
    // inside the sensor.
    json ramp = object("Ramp", {0, 1.2, -3.8},
                       {box({2, 0.1, 3}, {0, 0, -1.5}),
                        {{"type", "Animator"}, {"axis", vec({1, 0, 0})}, {"openAngle", -110}, {"openTime", 1}}},
                       json::array(), "sphere");
    ramp["rotation"] = vec({90, 0, 0});  // folded up against the back; open, it slopes 20 degrees down to the road
    json truck = vehicle("Truck", "truck", {0, 0, 0});
    truck["children"] = json::array({ramp});
    load(*e, {ground(), truck, object("Landing", {0, 0.3, -6.5}, {box({1, 0.3, 1}, {}, true), probe()})});
    e->runFor(1);
    auto& landing = component<TriggerProbe>(*e, "Landing");
    // With the ramp folded, the truck has a second to settle, and nothing may have touched the
    // sensor by then.
    EXPECT_EQ(landing.count(0), 0);
    e->findWithTag("sphere")->get<Animator>()->setBool("IsOpen", true);
    e->runFor(1.5);
    // Exactly one entry: the collider must follow the animation smoothly and not leave and enter
    // again while the ramp comes to rest.
    EXPECT_EQ(landing.count(0, "Ramp"), 1) << "the lowered ramp reaches the sensor";
    e->findWithTag("sphere")->get<Animator>()->setBool("IsOpen", false);
    e->runFor(1.5);
    EXPECT_EQ(landing.count(2, "Ramp"), 1);
}

TEST(Animator, ARampSolidOnlyOpenIsSolidOnlyOnceFullyOpen) {
    // Folded on the bed it would swing through the load it carries: solid only while it stands fully open.
    TestEngine e(physicsRegistry());
    json ramp = object("Ramp", {0, 1.2, -3.8},
                       {box({2, 0.1, 3}, {0, 0, -1.5}),
                        {{"type", "Animator"},
                         {"axis", vec({1, 0, 0})},
                         {"openAngle", -110},
                         {"openTime", 1},
                         {"solidOnlyOpen", true}}},
                       json::array(), "sphere");
    ramp["rotation"] = vec({90, 0, 0});
    json truck = vehicle("Truck", "truck", {0, 0, 0});
    truck["children"] = json::array({ramp});
    load(*e, {ground(), truck, object("Landing", {0, 0.3, -6.5}, {box({1, 0.3, 1}, {}, true), probe()})});
    SceneObject* r = e->findWithTag("sphere");
    // The same component is kept for the whole test, since it is its enabled flag that the
    // animator switches.
    auto* collider = r->get<CollisionBox>();
    auto& landing = component<TriggerProbe>(*e, "Landing");
    e->runFor(0.5);
    EXPECT_FALSE(collider->enabled()) << "closed";
    r->get<Animator>()->setBool("IsOpen", true);
    // Half of the one second opening time leaves the ramp about 55 of its 110 degrees along, well
    // short of open.
    e->runFor(0.5);
    EXPECT_FALSE(collider->enabled()) << "on its way down";
    e->runFor(1);
    EXPECT_TRUE(collider->enabled()) << "fully open";
    // The collider was off during the swing, so this entry comes from its being switched on where
    // the ramp already lies.
    EXPECT_EQ(landing.count(0, "Ramp"), 1) << "the lowered ramp reaches the sensor";
    r->get<Animator>()->setBool("IsOpen", false);
    // One frame of closing turns the ramp by less than 2 degrees, yet it must already have stopped
    // being solid.
    e->runFor(1.0 / 60);
    EXPECT_FALSE(collider->enabled()) << "as soon as it starts to close";
}

}  // namespace
}  // namespace qv::test
