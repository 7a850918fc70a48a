// Ground shaped by heights: where bodies come to rest on it, a vehicle driving up it, and terrain data it refuses.
#include <gtest/gtest.h>

#include "PhysicsScene.h"

namespace qv::test {
namespace {

// 5 x 5 points 10 m apart: flat at 0 in the south, a ramp up to a top at 4 m, and a 6 m block on the top's east half.
json terrain(const Vec3& at = {}) {
    std::vector<float> h;
    const float rowHeight[5] = {0, 0, 2, 4, 4};
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) h.push_back(j >= 3 && i >= 3 ? 6.0f : rowHeight[j]);
    return object("Hill", at, {{{"type", "CollisionTerrain"}, {"size", {40, 40}}, {"columns", 5}, {"heights", h}}});
}

TEST(Terrain, BodiesComeToRestOnItsHeightsWhereverItStands) {
    struct Case {
        Vec3 hill, drop;
        double restsAt;  // the block's centre: the ground there plus half the block
    };
    for (Case c : {Case{{}, {-15, 9, -15}, 0.5}, Case{{}, {-15, 9, 15}, 4.5}, Case{{}, {15, 9, 15}, 6.5},
                   Case{{100, 3, -50}, {85, 12, -35}, 7.5}, Case{{100, 3, -50}, {115, 12, -35}, 9.5}}) {
        SCOPED_TRACE(testing::Message() << "dropped at " << c.drop.x << ", " << c.drop.z);
        TestEngine e(physicsRegistry());
        load(*e, {terrain(c.hill), object("Block", c.drop, {body(10), box({2, 1, 2})})});
        e->runFor(3);
        EXPECT_NEAR(e->find("Block")->position().y, c.restsAt, 0.05);
        auto& ground = component<CollisionTerrain>(*e, "Hill");
        const Vec3 local = c.drop - c.hill;
        EXPECT_NEAR(ground.heightAt(local.x, local.z) + c.hill.y + 0.5, c.restsAt, 1e-9);
    }
}

TEST(Terrain, HeightsFollowTheTrianglesPhysicsUses) {
    TestEngine e(physicsRegistry());
    load(*e, {terrain()});
    auto& g = component<CollisionTerrain>(*e, "Hill");
    EXPECT_DOUBLE_EQ(g.heightAt(-15, 5), 3);  // half way up the ramp
    EXPECT_DOUBLE_EQ(g.heightAt(12, 17), 6);  // on the block
    // The cell from (0, 0) to (10, 10) has corners 2, 2 (south) and 4, 6 (north): split from (+x, -z) to (-x, +z).
    EXPECT_DOUBLE_EQ(g.heightAt(5, 5), 3);    // on the split: the mean of its ends, 2 and 4
    EXPECT_DOUBLE_EQ(g.heightAt(2, 2), 2.4);  // the south-west triangle
    EXPECT_DOUBLE_EQ(g.heightAt(8, 8), 4.8);  // the north-east one
    EXPECT_DOUBLE_EQ(g.heightAt(50, 0), 0);   // outside
}

TEST(Terrain, ATruckDrivesUpItsRampOntoTheTop) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), terrain({0, 0, 30}), vehicle("Truck", "truck", {-10, 0.2, -5})});
    for (int i = 0; i < 60 * 12 && e->find("Truck")->position().z < 45; ++i) {
        drive(*e, 1);
        e->frame();
    }
    const Vec3 p = e->find("Truck")->position();
    EXPECT_GT(p.z, 45) << "it never got up";
    EXPECT_NEAR(p.y, 4, 0.3) << "on the top, not sunk into it";
}

TEST(Terrain, BadHeightsAreReportedNamingTheObject) {
    for (json bad : {json{{"type", "CollisionTerrain"}, {"columns", 3}, {"heights", {0, 1, 2, 3}}},
                     json{{"type", "CollisionTerrain"}, {"columns", 1}, {"heights", {0, 1}}},
                     json{{"type", "CollisionTerrain"}, {"size", {10}}, {"columns", 2}, {"heights", {0, 1, 2, 3}}}}) {
        TestEngine e(physicsRegistry());
        load(*e, {object("Hill", {}, {bad})});
        e->frame();
        EXPECT_TRUE(e->log().contains(
            "CollisionTerrain on 'Hill': needs size [x, z] above 0 and at least 2 x 2 heights, columns to a row",
            LogLevel::error))
            << bad.dump();
    }
}

}  // namespace
}  // namespace qv::test
