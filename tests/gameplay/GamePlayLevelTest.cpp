// The game's own gameplay scene played to the end: the level picked in the menu is set up, the car is loaded,
// boarded, unloaded and driven to the finish.
#include "MissionScene.h"
#include "prefs/Prefs.h"
#include "shell/Keys.h"

namespace qv::test {
namespace {

class GamePlayLevel : public Mission {
protected:
    // A run that was sent to the gameplay scene by the menu for `level`.
    void play(int level) {
        fresh();
        game = std::make_unique<TestEngine>(missionRegistry(), QV_SCENES_DIR);
        e = game->engine.get();
        Main_Menu::levlnum = level;
        e->prefs().setInt(keys::Levels, level);
        e->prefs().setInt(keys::score, 50);
        e->loadSceneNow("Game Play");
        e->frame();
        ASSERT_TRUE(part<Button>("Canvas/Instrction_Penal/Ok").click());
    }
};

TEST_F(GamePlayLevel, TheFirstAndTheLastLevelArePlayedToTheEndOnTheSharedRoute) {
    for (int level : {1, 15}) {
        SCOPED_TRACE(level);
        play(level);
        ASSERT_TRUE(shown("Level_Route"));
        Vec3 truck = at("Truck").position(), start = at("Level_Route/Start").position();
        EXPECT_NEAR(truck.x, start.x, 0.05);  // the truck has settled on its wheels for a frame
        EXPECT_NEAR(truck.z, start.z, 0.05);

        // Past the hint into the loading bay, stopped: 2 s later the car drives and the boarding zone is armed.
        bool hinted = false;
        ASSERT_TRUE(driveTo("Truck", 26, [&] {
            hinted = hinted || shown("Canvas/Notices/Go");
            return driving("Car");
        }));
        EXPECT_TRUE(hinted);
        EXPECT_LT(part<VehicleController>("Truck").speed(), 1);
        EXPECT_TRUE(part<Animator>("Truck/Ramp").getBool("IsOpen"));
        EXPECT_TRUE(shown("Level_Route/Board"));
        EXPECT_FALSE(shown("Level_Route/LoadMarker"));
        EXPECT_EQ(part<VehicleCamera>("ChaseCamera").targetVehicle(), &at("Car"));
        EXPECT_TRUE(shown("CarCamera"));
        EXPECT_FALSE(shown("Canvas/button"));
        EXPECT_TRUE(shown("Canvas/Notices/Rope"));

        // The car comes to rest in the boarding zone: it rides on the truck as the dummy, the truck drives again.
        ASSERT_TRUE(driveTo("Car", 45, [&] { return !shown("Car"); }));
        EXPECT_TRUE(shown("Truck/DummyCar"));
        EXPECT_FALSE(part<Animator>("Truck/Ramp").getBool("IsOpen"));
        frames(framesFor(2));
        EXPECT_TRUE(driving("Truck"));
        EXPECT_TRUE(shown("Level_Route/Unload"));

        // On to the unloading zone, through the direction guide and the gate; the truck is frozen there and the car
        // comes back 1 s later.
        bool directed = false, gateOpened = false;
        ASSERT_TRUE(driveTo("Truck", 1e9, [&] {
            directed = directed || shown("Canvas/Notices/Direction");
            gateOpened = gateOpened || part<Animator>("Level_Route/Gate/Bar").getBool("IsOpen");
            return frozen("Truck");
        }));
        EXPECT_TRUE(directed);
        EXPECT_TRUE(gateOpened);
        EXPECT_FALSE(part<Animator>("Level_Route/Gate/Bar").getBool("IsOpen"));  // closed behind the truck
        ASSERT_TRUE(framesUntil([&] { return shown("Car") && driving("Car"); }, 1.1) > 0);
        EXPECT_FALSE(shown("Truck/DummyCar"));
        EXPECT_EQ(part<VehicleCamera>("ChaseCamera").targetVehicle(), &at("Car"));

        // The car reaches the finish: the level is complete.
        ASSERT_TRUE(driveTo("Car", 1e9, [&] { return e->gameSpeed() < 1; }));
        frames(framesFor(1.5));
        EXPECT_TRUE(shown("Canvas/Complete_penal"));
        EXPECT_FALSE(shown("Canvas/Faild_penal1"));
        EXPECT_EQ(e->prefs().getInt(keys::score), 250);
        EXPECT_EQ(e->prefs().getInt(keys::Unlock), level);
        EXPECT_EQ(errors(), std::vector<std::string>{});
    }
}

// Opened without a level picked (as a scene on its own), the route stays hidden and the manager says why.
TEST_F(GamePlayLevel, WithoutAPickedLevelTheRouteStaysHidden) {
    play(0);
    EXPECT_FALSE(shown("Level_Route"));
    EXPECT_TRUE(logged("Level_Manager on 'Level_Manager': 'Levels' has no entry for level 0"));
}

}  // namespace
}  // namespace qv::test
