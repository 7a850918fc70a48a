// Transforms: attaching, rotating, parenting loops.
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

TEST_F(Transforms, ParentingRefusesLoops) {
    SceneObject& a = e.createObject("a");
    SceneObject& b = e.createObject("b", &a);
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
}

}  // namespace
}  // namespace qv::test
