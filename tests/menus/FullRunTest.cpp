// Whole runs from the splash, driven by play scripts as the headless game runs them.
#include "menus/Main_Menu.h"
#include "online/Orvellum.h"
#include "render/Model.h"
#include "replay/PlayScript.h"
#include "support/SceneGame.h"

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
        if (ready) { EXPECT_TRUE(logged("AdPlaced: " + std::to_string(shownBefore + 1), LogLevel::error)); }
        EXPECT_EQ(engine().gameSpeed(), 0.01);
    }
}

// The level-end ad step is the splash's GameOver, which writes one of these lines.
std::size_t adSteps(Engine& e) { return e.log().count("Ad Not Ready") + e.log().count("AdPlaced: "); }

TEST_F(FullRun, ALevelCompletedAndLeftIdlePastItsTimeLimitStaysComplete) {
    makeEngine({"ads_fill=false"});
    script = PlayScript::load("tools/level1.jsonl", engine().settings());
    engine().setBeforeFrame([this] { script->runDue(engine(), engine().clock().realTime()); });
    startRun();
    ASSERT_TRUE(runUntil([&] { return engine().find("Canvas/Complete_penal"); }, 110));
    runFor(5);  // the completion's own ad step, when the level asks for one
    std::size_t steps = adSteps(engine());
    EXPECT_LE(steps, 1u);
    // Level 1 has 120 s; its countdown began when the instructions were dismissed at 8 s.
    ASSERT_TRUE(runUntil([&] { return engine().clock().time() > 8 + 120 + 5; }, 2000));
    EXPECT_FALSE(shown("Canvas/Faild_penal1"));
    EXPECT_TRUE(shown("Canvas/Complete_penal"));
    EXPECT_EQ(adSteps(engine()), steps);
    EXPECT_EQ(engine().gameSpeed(), 0.1);
}

TEST_F(FullRun, AMinuteOfPlayCountsOnceHoweverOftenTheEntrySceneWasPassed) {
    makeEngine();
    // The entry scene at 3 s, then three more trips through it from a level's Home and Restart.
    playScript(R"({"at":10,"call":"Main_Menu.Select_Level","arg":1}
{"at":20,"call":"Game_ui.Home"}
{"at":30,"call":"Main_Menu.Select_Level","arg":2}
{"at":45,"call":"Game_ui.Resart"}
{"at":50,"call":"Main_Menu.Select_Level","arg":1}
{"at":95,"call":"Game_ui.Home"})");
    startRun();
    runFor(100);
    EXPECT_EQ(engine().log().count("scene loaded: Entry #1"), 4u);
    std::size_t calls = engine().log().count("Calling");
    runFor(10);
    EXPECT_EQ(engine().log().count("Calling") - calls, 10u) << "one due-check a second, not one per entry object";
    runFor(90);
    std::vector<std::pair<std::string, double>> minutes;
    for (auto& l : engine().log().lines())
        if (l.level == LogLevel::error && !l.text.empty() && std::isdigit(static_cast<unsigned char>(l.text[0])))
            minutes.emplace_back(l.text, l.time);
    ASSERT_EQ(minutes.size(), 3u);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(minutes[m - 1].first, std::to_string(m));
        EXPECT_NEAR(minutes[m - 1].second, 3 + 60 * m, 0.1);  // the counter began with the first entry object
    }
    EXPECT_EQ(prefs().getInt("TimeofMin"), 3);
}

// A player's way to a level: Play, Select, then the level's tile, pressed where they are drawn.
struct LevelPress {
    int unlock;  // "Unlock" before the run; -1: a fresh install
    int level;
    bool loads;
};

TEST_F(FullRun, OnlyOpenLevelsCanBePickedOnTheLevelPage) {
    for (LevelPress c :
         {LevelPress{-1, 2, false}, LevelPress{-1, 5, false}, LevelPress{-1, 15, false}, LevelPress{-1, 1, true},
          LevelPress{4, 1, true}, LevelPress{4, 3, true}, LevelPress{4, 5, true}, LevelPress{4, 6, false}}) {
        std::string tile = "Canvas/level_selection/Levels/Level" + std::to_string(c.level);
        SCOPED_TRACE(tile + " after Unlock " + std::to_string(c.unlock));
        data = std::make_unique<TempDir>();
        makeEngine();
        if (c.unlock >= 0) prefs().setInt("Unlock", c.unlock);
        // The menu opens at 3 s under the terms panel; answered at 4 s, it opens again behind its loading overlay,
        // which goes 3 s later.
        playScript(R"({"at":4,"click":"Canvas/TermsPnl/Yes"}
{"at":8,"click":"Canvas/MainPannel/Play"}
{"at":8.5,"click":"Canvas/vechal_selction/Select"}
{"at":9,"click":")" +
                   tile + R"("})");
        startRun();
        EXPECT_EQ(secondsUntilScene("Game Play", 13) > 0, c.loads);
        EXPECT_EQ(logged("press on '" + tile + "' blocked by '" + tile + "/Lock'", LogLevel::engine), !c.loads);
        EXPECT_EQ(Main_Menu::levlnum, c.loads ? c.level : 0);
        EXPECT_EQ(scriptFailures(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace qv::test
