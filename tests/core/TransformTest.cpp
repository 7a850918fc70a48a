// Transforms: attaching, rotating, parenting loops.
#include <cstring>
#include <utility>

#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

void expectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

struct Transforms : ::testing::Test {
    TestEngine t{probeRegistry()};
    Engine& e = *t;
};

TEST_F(Transforms, AttachingKeepsWorldPlaceAndThenFollowsTheParent) {
    SceneObject& truck = e.createObject("truck");
    truck.setPosition({10, 0, 0});
    truck.setRotation(Quat::euler(0, 90, 0));
    SceneObject& car = e.createObject("car");
    car.setPosition({0, 1, 5});
    car.setRotation(Quat::euler(0, 45, 0));

    car.setParent(&truck);
    expectNear(car.position(), {0, 1, 5});
    EXPECT_NEAR(car.rotation().angleTo(Quat::euler(0, 45, 0)), 0, 1e-6);

    truck.setPosition({20, 0, 0});
    expectNear(car.position(), {10, 1, 5});
    truck.rotate(Vec3::up(), 90);  // half a turn from where it started: the car swings round the truck
    expectNear(car.position(), {25, 1, 10});

    car.setShown(false);  // a hidden child still follows
    truck.setPosition({0, 0, 0});
    expectNear(car.position(), {5, 1, 10});
}

TEST_F(Transforms, RotateTurnsAboutTheObjectsOwnAxes) {
    SceneObject& o = e.createObject("o");
    o.rotate(Vec3::up(), 90);
    expectNear(o.forward(), {1, 0, 0});
    o.rotate(Vec3::right(), 90);  // its own right is now world -z
    expectNear(o.forward(), {0, -1, 0});
    expectNear(o.right(), {0, 0, -1});
    Vec3 deg = Quat::euler(30, 40, 50).eulerDegrees();
    expectNear({std::round(deg.x * 1e6) / 1e6, std::round(deg.y * 1e6) / 1e6, std::round(deg.z * 1e6) / 1e6},
               {30, 40, 50});
}

TEST_F(Transforms, TurnsPutOffComeOutBitForBitAsTurnsMadeAtOnce) {
    // `spun` turns with turnLocal (its turns wait until the rotation is read), `turned` multiplies each turn in at
    // once: runs of one turn, a new turn between, a -0 that is not a 0, reads in the middle of a run.
    SceneObject& spun = e.createObject("spun");
    SceneObject& turned = e.createObject("turned");
    SceneObject& rider = e.createObject("rider", &spun);
    rider.setLocalPosition({0, 0, 3});
    const Quat a = Quat::axisAngle({0, 1, 0}, 0.7), b = Quat::axisAngle({1, 0, 0}, -3.1);
    const Quat minusZero{a.w, -0.0, a.y, a.z}, plusZero{a.w, 0.0, a.y, a.z};
    const std::pair<Quat, int> runs[] = {{a, 500}, {b, 3}, {a, 40}, {minusZero, 7}, {plusZero, 7}, {b, 1000}};
    auto same = [](const Quat& x, const Quat& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    std::uint64_t versions = spun.transformVersion();
    int made = 0;
    for (const auto& [q, times] : runs)
        for (int i = 0; i < times; ++i) {
            spun.turnLocal(q);
            turned.setLocalRotation(turned.localRotation() * q);
            ++versions;
            if (++made % 333 == 0) {
                SCOPED_TRACE(made);
                EXPECT_TRUE(same(spun.rotation(), turned.rotation()));
            }
        }
    EXPECT_EQ(spun.transformVersion(), versions);
    EXPECT_TRUE(same(spun.localRotation(), turned.localRotation()));
    EXPECT_EQ(rider.position(), turned.rotation().rotate({0, 0, 3}));
    // A rotation set outright drops the turns still waiting.
    spun.turnLocal(a);
    spun.setLocalRotation(b);
    EXPECT_TRUE(same(spun.localRotation(), b.normalized()));
}

TEST_F(Transforms, ParentingRefusesLoops) {
    SceneObject& a = e.createObject("a");
    SceneObject& b = e.createObject("b", &a);
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
}

}  // namespace
}  // namespace qv::test
