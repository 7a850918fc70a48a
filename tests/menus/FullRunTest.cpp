// Whole runs from the splash, driven by play scripts as the headless game runs them.
#include "PlayScript.h"
#include "menus/Main_Menu.h"
#include "support/SceneGame.h"
#include "online/Orvellum.h"
#include "render/Model.h"

namespace qv::test {
namespace {

class FullRun : public SceneGame {
protected:
    void playScript(const std::string& text) {
        script = PlayScript::parse(text, engine().settings());
        engine().setBeforeFrame([this] { script->runDue(engine(), engine().clock().realTime()); });
    }
    std::optional<PlayScript> script;
};

TEST_F(FullRun, PickingARedTruckAndLevel3LoadsTheGameplayScene1_5sLater) {
    makeEngine();
    playScript(R"(
{"at":5,"call":"Main_Menu.Play"}
{"at":5.5,"call":"Main_Menu.next1"}
{"at":6,"call":"Main_Menu.select"}
{"at":6.5,"call":"Main_Menu.Select_Level","arg":3}
)");
    startRun();
    EXPECT_NEAR(secondsUntilScene("Game Play", 10), 8.0, 1e-9);
    EXPECT_EQ(prefs().getInt("Levels"), 3);
    EXPECT_EQ(Main_Menu::levlnum, 3);
    engine().frame();
    EXPECT_EQ(truckTexture(), "red");
    EXPECT_EQ(component<Model>("Truck/Body").material->mainTexture->name, "red");

    // Next goes back to the level page; the colour holds for the next level.
    setTruckTexture("White");
    playScript(R"(
{"at":9,"call":"Game_ui.Next"}
{"at":10,"call":"Main_Menu.Select_Level","arg":4}
)");
    EXPECT_GT(secondsUntilScene("Menu", 2), 0);
    engine().frame();
    EXPECT_TRUE(shown("Canvas/level_selection/Levels"));
    EXPECT_NEAR(secondsUntilScene("Game Play", 3), 11.5, 1e-9);
    engine().frame();
    EXPECT_EQ(Main_Menu::x, 1);
    EXPECT_EQ(truckTexture(), "red");
    EXPECT_EQ(scriptFailures(), std::vector<std::string>{});
}

TEST_F(FullRun, Level1RunningOutOfTimeAsksTheSplashForAnInterstitial) {
    for (bool ready : {false, true}) {
        SCOPED_TRACE(ready);
        makeEngine({ready ? "ads_fill=true" : "ads_fill=false"});
        playScript(R"(
{"at":5,"call":"Main_Menu.Select_Level","arg":1}
{"at":7,"call":"Game_ui.Instruction_Ok"}
)");
        startRun();
        runFor(7.1);
        ASSERT_EQ(engine().activeSceneName(), "Game Play");
        ASSERT_TRUE(runUntil([&] { return engine().clock().realTime() >= 126.9; }, 121));
        if (ready) readyInterstitial();  // just before the end, so nothing else shows it first
        int shownBefore = Orvellum::AdPlaced;
        ASSERT_TRUE(runUntil([&] { return shown("Canvas/Faild_penal1"); }, 1));
        EXPECT_NEAR(lastFrame(), 7 + 120, 0.05);
        EXPECT_EQ(logged("Ad Not Ready", LogLevel::error), !ready);
        EXPECT_EQ(Orvellum::AdPlaced, shownBefore + (ready ? 1 : 0));
        if (ready) {
            EXPECT_TRUE(logged("AdPlaced: " + std::to_string(shownBefore + 1), LogLevel::error));
        }
        EXPECT_EQ(engine().gameSpeed(), 0.01);
    }
}

}  // namespace
}  // namespace qv::test
