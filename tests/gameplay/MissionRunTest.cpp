// A whole level played on the demonstration scene: load the car, board it, unload it, drive it to the finish.
#include "MissionScene.h"
#include "prefs/Prefs.h"
#include "scene/SceneManager.h"

namespace qv::test {
namespace {

class MissionRun : public Mission {};

TEST_F(MissionRun, TheDemonstrationLevelCanBePlayedToTheEnd) {
    e->prefs().setInt("Levels", 1);
    SceneManager::of(*e).loadSceneNow(std::string(QV_TEST_SCENES_DIR) + "/mission_demo.json");
    ASSERT_TRUE(shown("Level1"));

    // The truck stops in the loading bay; 2 s later the car drives and the boarding zone is armed.
    ASSERT_TRUE(driveTo("Truck", 26, [&] { return driving("Car"); }));
    EXPECT_TRUE(part<Animator>("Truck/Ramp").getBool("IsOpen"));
    EXPECT_TRUE(shown("Level1/Board"));
    EXPECT_EQ(part<VehicleCamera>("Cameras/Follow").targetVehicle(), &at("Car"));
    EXPECT_LT(part<VehicleController>("Truck").speed(), 1);

    // The car comes to rest in the boarding zone: the dummy rides on the truck, the truck drives again.
    ASSERT_TRUE(driveTo("Car", 45, [&] { return !shown("Car"); }));
    EXPECT_TRUE(shown("Truck/Dummy"));
    EXPECT_FALSE(part<Animator>("Truck/Ramp").getBool("IsOpen"));
    frames(framesFor(2));
    EXPECT_TRUE(driving("Truck"));
    EXPECT_TRUE(shown("Level1/Unload"));

    // The truck enters the unloading zone and is frozen; the car comes back 1 s later.
    ASSERT_TRUE(driveTo("Truck", 1e9, [&] { return frozen("Truck"); }));
    ASSERT_TRUE(framesUntil([&] { return shown("Car") && driving("Car"); }, 1.1) > 0);
    EXPECT_FALSE(shown("Truck/Dummy"));

    // The car reaches the finish: the level is complete.
    ASSERT_TRUE(driveTo("Car", 1e9, [&] { return e->gameSpeed() < 1; }));
    frames(framesFor(1.5));
    EXPECT_TRUE(shown("Notices/EndPanel"));
    EXPECT_EQ(e->prefs().getInt("score"), 200);
    EXPECT_EQ(e->prefs().getInt("Unlock"), 1);
    EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
}  // namespace qv::test
