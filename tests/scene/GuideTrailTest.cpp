// The guide trail's chevrons along its path: where they start and stop, how far apart, and when there are none.
#include <gtest/gtest.h>

#include <cmath>

#include "core/SceneObject.h"
#include "render/GuideTrail.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// A road 40 m north, then 40 m east; the vehicle beside it 10 m along.
constexpr const char* kScene = R"({"objects":[
  {"name":"Truck","position":[1.5,0,10]},
  {"name":"Zone","position":[40,0,40]},
  {"name":"Way","children":[{"name":"P0"},{"name":"P1","position":[0,0,40]},{"name":"P2","position":[40,0,40]}]},
  {"name":"Guide","components":[{"type":"GuideTrail","from":"Truck","path":"Way","target":"Zone",
                                 "spacing":4,"ahead":5,"reach":60,"stopShort":6,"flow":3}]}]})";

TEST(GuideTrail, ChevronsRunFromAheadOfTheVehicleAlongThePathAndStopShortOfItsEnd) {
    TestEngine t;
    SceneManager::of(*t).loadSceneText(kScene, "guide");
    const GuideTrail& g = *t->find("Guide")->get<GuideTrail>();
    for (double time : {0.0, 0.5, 1.0}) {
        const auto marks = g.marks(time);
        ASSERT_FALSE(marks.empty()) << time;
        // Along the path from the vehicle's point (10 m): the first at least 5 m on, then every 4 m, the last
        // within the 60 m reach and 6 m short of the end (80 m).
        auto along = [](const GuideTrail::Mark& m) { return m.at.x < 1e-6 ? m.at.z : 40 + m.at.x; };
        EXPECT_GE(along(marks.front()), 15 - 1e-6) << time;
        EXPECT_LT(along(marks.front()), 19) << time;
        for (std::size_t i = 1; i < marks.size(); ++i) EXPECT_NEAR(along(marks[i]) - along(marks[i - 1]), 4, 1e-6);
        EXPECT_LE(along(marks.back()), 74 + 1e-6) << time;
        EXPECT_GT(along(marks.back()), 70) << time;
        // Each points along its stretch: north, then east past the corner.
        for (auto& m : marks) EXPECT_NEAR(m.forward.dot(m.at.x < 1e-6 ? Vec3(0, 0, 1) : Vec3(1, 0, 0)), 1, 1e-6);
    }
    // They move on with the flow, 3 m a second (a new one coming in behind as each moves on by the spacing).
    EXPECT_NEAR(std::fmod(g.marks(1.0).front().at.z - g.marks(0.0).front().at.z + 8, 4), 3, 1e-6);
}

TEST(GuideTrail, NothingIsDrawnWithoutBothEndsInSight) {
    const struct {
        const char* change;
        const char* why;
    } cases[] = {{"Zone", "the target hidden"}, {"Truck", "the vehicle hidden"}, {"", "no target"}};
    for (auto& c : cases) {
        TestEngine t;
        SceneManager::of(*t).loadSceneText(kScene, "guide");
        GuideTrail& g = *t->find("Guide")->get<GuideTrail>();
        if (*c.change) t->find(c.change)->setShown(false);
        else g.target = nullptr;
        EXPECT_FALSE(g.active()) << c.why;
        EXPECT_TRUE(g.marks(0).empty()) << c.why;
    }
}

}  // namespace
}  // namespace qv::test
